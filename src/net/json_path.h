#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// One step of a member-access path: a name ("title", ['a b']) or an element number ([0]).
struct JsonPathStep {
    bool isIndex = false;
    std::string name;
    unsigned long long index = 0;
};

// "data.list[0].cid" -> data, list, [0], cid; "[1].x" starts at a root array; "" is the root.
// Names after a dot are identifiers (letters, digits, "_", "$", any non-ASCII byte; not starting
// with a digit); ['..'] and [".."] take any name, with \ escaping the next character.
// nullopt when the path is not well formed.
[[nodiscard]] std::optional<std::vector<JsonPathStep>> ParseJsonPath(std::string_view path);

}  // namespace ferrodot
