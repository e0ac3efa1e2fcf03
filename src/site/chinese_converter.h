#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot::site {

// Traditional to simplified Chinese. The conversion tables load on first use (slow), once per
// converter; calls from many threads take turns.
class ChineseConverter {
  public:
    ChineseConverter() = default;
    ~ChineseConverter();
    ChineseConverter(const ChineseConverter&) = delete;
    ChineseConverter& operator=(const ChineseConverter&) = delete;

    // The text converted; nullopt when the tables cannot be loaded or the text is not UTF-8.
    std::optional<std::string> ToSimplified(std::string_view utf8);

    // False in a build without the conversion library (the Windows build for now).
    [[nodiscard]] static bool Available();

  private:
    std::mutex mutex_;
    void* handle_ = nullptr;  // the library's converter; null until loaded
    bool failed_ = false;
};

}  // namespace ferrodot::site
