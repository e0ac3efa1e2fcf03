#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ferrodot {

// One parsed service answer, queried by path ("data.list[0].cid", "data['a b']").
// Never throws; bad input gives false or the neutral answers.
class JsonDocument {
  public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // true when the text parsed and its value is neither null nor missing.
    [[nodiscard]] bool Parse(std::string_view text);
    // Scalars as JavaScript would print them; with asJson the compact JSON text. "" when missing.
    std::string GetText(std::string_view path, bool asJson = false) const;
    // 0 for a missing or null value.
    double GetNumber(std::string_view path) const;
    bool Exists(std::string_view path) const;
    // Elements of an array, else 0.
    long long Count(std::string_view path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ferrodot
