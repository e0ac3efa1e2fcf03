/*
 * Parses a JSON text into a tree and answers questions about the value at a path: its text, its
 * number, whether it exists, how many elements it has. Parse repairs the UTF-8 and lets the SAX
 * parser drive TreeBuilder, which fills the tree and, beside it, an index of member positions for
 * large objects. The queries then walk both through Resolve, Step and Member. The index is keyed
 * by pointers into the tree, so the two must be replaced or cleared together; a stale key could be
 * matched by a later object at the same address.
 */
#include "net/json_document.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "net/ascii_text.h"
#include "net/js_number_text.h"
#include "net/json_path.h"
#include "net/text_encoding.h"

namespace ferrodot {
namespace {

using Json = nlohmann::ordered_json;

// Deeper answers are refused, so that no recursion over the tree can exhaust the stack.
constexpr size_t kMaxDepth = 512;
// An object with more members is refused: no answer of the service comes near it.
constexpr size_t kMaxMembers = 250'000;
// Objects with at least this many members get a name index; smaller ones are searched.
constexpr size_t kIndexFrom = 16;

using Members = Json::object_t::Container;
using NameIndex = std::unordered_map<std::string, size_t>;
// The name index of each large object, keyed by the object's storage, which stays in place
// when the value holding it moves.
using ObjectIndex = std::unordered_map<const Json::object_t*, NameIndex>;

// Builds the tree with every number as a double (as a script engine holds them), refusing
// nesting deeper than kMaxDepth and objects larger than kMaxMembers. Names are found through
// an index once an object grows, so that building stays linear in the number of members.
class TreeBuilder final : public nlohmann::json_sax<Json> {
  public:
    // Writes straight into the caller's tree and index, which must outlive the builder. A handler
    // that returns false stops the parser, and sax_parse then returns false too.
    TreeBuilder(Json& root, ObjectIndex& index) : root_(root), index_(index) {}

    bool null() override { return Add(nullptr) != nullptr; }
    bool boolean(bool value) override { return Add(value) != nullptr; }
    // Whole numbers beyond 2^53 can lose their last digits here: 9007199254740993 becomes
    // 9007199254740992.
    bool number_integer(number_integer_t value) override {
        return Add(static_cast<double>(value)) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Add(static_cast<double>(value)) != nullptr;
    }
    bool number_float(number_float_t value, const string_t&) override {
        return Add(value) != nullptr;
    }
    bool string(string_t& value) override { return Add(std::move(value)) != nullptr; }
    // JSON text has no binary values; they occur in the library's binary formats only.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    // Holds the name until its value arrives. A nested object may overwrite key_ freely, because
    // Add has already used the name by the time that object is opened.
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    // Turns a syntax error into a false result instead of an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Frame {
        // Points into the tree. It stays valid while the frame is open, since the enclosing
        // container gets no further element until this one is closed.
        Json* value;
        NameIndex names;  // filled once the object has kIndexFrom members
    };

    // Puts a value into the innermost open container, or makes it the root, and returns its new
    // place, nullptr when it is refused. The pointer holds until that container grows.
    Json* Add(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& parent = open_.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        Members& members = parent.value->get_ref<Json::object_t&>();
        // A repeated name keeps its first place and takes the last value.
        if (const auto found = FindMember(parent, members)) {
            // Must come before the assignment, which destroys the old value and with it the object
            // addresses that Forget needs to find the index entries.
            Forget(members[*found].second);
            members[*found].second = std::move(value);
            return &members[*found].second;
        }
        // Tested after the search for a repeated name, so a full object can still have a member
        // replaced.
        if (members.size() >= kMaxMembers) return nullptr;
        // Appends to the underlying vector directly: FindMember has shown the name to be new, and
        // the ordered map's own insertion would search all members again. key_ is copied, not
        // moved, as the name index below needs it too.
        members.emplace_back(key_, std::move(value));
        // The 16th member causes all 16 to be indexed at once; from the 17th on, one entry is
        // added per member.
        if (!parent.names.empty() || members.size() >= kIndexFrom) {
            if (parent.names.empty()) {
                for (size_t i = 0; i < members.size(); ++i)
                    parent.names.emplace(members[i].first, i);
            } else {
                parent.names.emplace(key_, members.size() - 1);
            }
        }
        return &members.back().second;
    }
    std::optional<size_t> FindMember(const Frame& parent, const Members& members) const {
        // An index that is not empty covers every member, so a miss in it is final. Without one
        // there are at most 15 names to compare.
        if (!parent.names.empty()) {
            const auto found = parent.names.find(key_);
            if (found == parent.names.end()) return std::nullopt;
            return found->second;
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == key_) return i;
        }
        return std::nullopt;
    }
    // Drops the indexes of the objects inside a value that is replaced, so that no index
    // outlives its object.
    void Forget(const Json& replaced) {
        if (index_.empty()) return;
        // Walks the replaced value with a list of its own instead of recursion. Its objects are
        // closed by now, so the large ones among them have their entries in index_.
        std::vector<const Json*> pending{&replaced};
        while (!pending.empty()) {
            const Json* value = pending.back();
            pending.pop_back();
            if (value->is_object()) index_.erase(value->get_ptr<const Json::object_t*>());
            if (value->is_structured()) {
                for (const Json& child : *value) pending.push_back(&child);
            }
        }
    }
    bool Open(Json container) {
        // Counts the containers already open: 512 may be nested, the 513th is refused.
        if (open_.size() >= kMaxDepth) return false;
        Json* added = Add(std::move(container));
        if (added == nullptr) return false;
        // The container went into the tree empty and is filled there through this pointer.
        open_.push_back({added, {}});
        return true;
    }
    bool Close() {
        Frame& closing = open_.back();
        // Small objects and arrays have no names collected and so get no entry; Member searches
        // small objects directly.
        if (!closing.names.empty())
            index_.insert_or_assign(closing.value->get_ptr<const Json::object_t*>(),
                                    std::move(closing.names));
        open_.pop_back();
        return true;
    }

    Json& root_;
    ObjectIndex& index_;
    std::vector<Frame> open_;
    std::string key_;
};

// The text of an array index ("0", "12") as a canonical element number, or -1.
long long CanonicalIndex(const std::string& name) {
    // Fifteen digits fit a long long without overflow. "01" is refused because a script treats it
    // as a plain property name, not as element 1.
    if (name.empty() || name.size() > 15 || (name.size() > 1 && name[0] == '0')) return -1;
    long long index = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

const Json* Member(const Json& object, const std::string& name, const ObjectIndex& index) {
    const auto* storage = object.get_ptr<const Json::object_t*>();
    const auto indexed = index.find(storage);
    // A missing entry means the object is small, not that the name is absent, so the search goes
    // on below.
    if (indexed != index.end()) {
        const Members& members = *storage;
        const auto found = indexed->second.find(name);
        if (found == indexed->second.end() || found->second >= members.size()) return nullptr;
        return &members[found->second].second;
    }
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Takes one step down the path. Index and name steps are interchangeable where the text allows:
// index 3 on an object looks for the member "3", and the name "3" on an array gives element 3. A
// name such as "x" on an array, or a step into a text, number, boolean or null, leads nowhere.
const Json* Step(const Json& value, const JsonPathStep& step, const ObjectIndex& index) {
    if (value.is_object()) {
        return Member(value, step.isIndex ? std::to_string(step.index) : step.name, index);
    }
    if (value.is_array()) {
        const long long index =
            step.isIndex ? static_cast<long long>(step.index) : CanonicalIndex(step.name);
        if (index < 0 || static_cast<unsigned long long>(index) >= value.size()) return nullptr;
        return &value[static_cast<size_t>(index)];
    }
    return nullptr;
}

// The value the path leads to, nullptr when it leads nowhere. Null values are returned.
const Json* Resolve(const Json& root, const ObjectIndex& index, std::string_view path) {
    auto steps = ParseJsonPath(path);
    // A path that cannot be parsed is treated like one that leads nowhere.
    if (!steps) return nullptr;
    const Json* value = &root;
    for (const auto& step : *steps) {
        value = Step(*value, step, index);
        if (value == nullptr) return nullptr;
    }
    return value;
}

// Converts a value to text as a script's string conversion does. Arrays recurse, which the depth
// limit of the parser keeps bounded.
std::string ScriptText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_float:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return JsNumberText(value.get<double>());
        case Json::value_t::array: {
            std::string joined;
            bool first = true;
            for (const auto& element : value) {
                if (!first) joined += ',';
                first = false;
                // A null element leaves its place empty, though a null by itself gives "null":
                // [1,null,[2,3]] becomes "1,,2,3".
                if (!element.is_null()) joined += ScriptText(element);
            }
            return joined;
        }
        case Json::value_t::object:
            return "[object Object]";
        default:
            return "null";
    }
}

void AppendQuoted(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void AppendCompactJson(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            AppendQuoted(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
        case Json::value_t::number_float:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            // These types read the same in JSON and in script text. Numbers are printed afresh, so
            // 1.0 in the source comes out as 1.
            out += ScriptText(value);
            break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                AppendCompactJson(out, element);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            // Members come out in the order they were added, which the ordered JSON type keeps.
            for (const auto& [name, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                AppendQuoted(out, name);
                out += ':';
                AppendCompactJson(out, member);
            }
            out += '}';
            break;
        }
        default:
            out += "null";
    }
}

// A text read as a number: a decimal number with blanks around it; anything else gives 0.
// Independent of the C locale, which a GUI toolkit may have changed.
double NumberOfText(std::string_view text) {
    text = Trim(text, " \t\r\n");
    // from_chars does not accept a leading plus sign.
    if (text.starts_with('+')) text.remove_prefix(1);
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be used up: "12.5" gives 12.5, but "12px" stops at "p" and gives 0, as
    // does a text of blanks.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    if (text.find_first_of("iInN") != std::string_view::npos) return 0;  // no inf / nan words
    return number;
}

}  // namespace

struct JsonDocument::Impl {
    // A new document holds an empty object, while a failed Parse leaves null.
    Json root = Json::object();
    ObjectIndex index;

    const Json* Resolve(std::string_view path) const {
        return ferrodot::Resolve(root, index, path);
    }
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

bool JsonDocument::Parse(std::string_view text) {
    try {
        // A document that was moved from has no Impl. Parse makes it usable again, and the queries
        // answer as for a missing value until then.
        if (!impl_) impl_ = std::make_unique<Impl>();
        // Dropped before parsing, so that after a failure no query answers from the previous text.
        impl_->root = nullptr;
        impl_->index.clear();
        // A broken character becomes U+FFFD, so it does not make the whole answer unreadable.
        const std::string repaired = ReplaceInvalidUtf8(text, "\xEF\xBF\xBD");
        // Built in locals, so a half-built tree from a refused text does not reach the queries.
        Json root;
        ObjectIndex index;
        TreeBuilder builder(root, index);
        if (!Json::sax_parse(repaired, &builder)) return false;
        impl_->root = std::move(root);
        impl_->index = std::move(index);
        // The text "null" is valid JSON but counts as no answer.
        return !impl_->root.is_null();
    } catch (...) {  // out of memory: nothing parsed
        // impl_ is still empty here if its own allocation was what failed.
        if (impl_) {
            impl_->root = nullptr;
            impl_->index.clear();
        }
        return false;
    }
}

std::string JsonDocument::GetText(std::string_view path, bool asJson) const {
    try {
        const Json* value = impl_ ? impl_->Resolve(path) : nullptr;
        if (value == nullptr) return {};
        if (asJson) {
            std::string out;
            AppendCompactJson(out, *value);
            return out;
        }
        // As plain text a null gives "", the same as a missing value; with asJson it gives "null",
        // which tells the two apart.
        return value->is_null() ? std::string() : ScriptText(*value);
    } catch (...) {
        return {};
    }
}

// Converts what it finds: the text " 12.5 " gives 12.5 and true gives 1. Null, arrays, objects and
// missing values give 0, so a caller that must tell a real 0 from a missing value needs Exists.
double JsonDocument::GetNumber(std::string_view path) const {
    const Json* value = impl_ ? impl_->Resolve(path) : nullptr;
    if (value == nullptr) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return NumberOfText(value->get_ref<const std::string&>());
    return 0;
}

// A member that is present but null counts as not existing.
bool JsonDocument::Exists(std::string_view path) const {
    const Json* value = impl_ ? impl_->Resolve(path) : nullptr;
    return value != nullptr && !value->is_null();
}

// Counts array elements, nulls included. An object gives 0 however many members it has, the same
// as an empty array or a missing value.
long long JsonDocument::Count(std::string_view path) const {
    const Json* value = impl_ ? impl_->Resolve(path) : nullptr;
    return value != nullptr && value->is_array() ? static_cast<long long>(value->size()) : 0;
}

}  // namespace ferrodot
