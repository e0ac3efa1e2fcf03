#pragma once

#include <array>
#include <string>

namespace ferrodot {

// The entries of the quality box: the text shown and stored, and the code the parsing service
// takes for it. The first eight are the original ones; the newer follow them, so a stored
// choice keeps its meaning.
struct QualityItem {
    const char* text;
    int value;
};

inline constexpr std::array<QualityItem, 11> kQualityItems{{{"1080P", 80},
                                                            {"720P", 64},
                                                            {"480P", 32},
                                                            {"360P", 16},
                                                            {"720P60", 74},
                                                            {"1080P+", 112},
                                                            {"1080P60", 116},
                                                            {"4K", 120},
                                                            {"HDR", 125},
                                                            {"杜比视界", 126},
                                                            {"8K", 127}}};

// The text of a quality code, "qn=N" for one the box does not have.
inline std::string QualityName(int qn) {
    for (const QualityItem& item : kQualityItems) {
        if (item.value == qn) return item.text;
    }
    return "qn=" + std::to_string(qn);
}

}  // namespace ferrodot
