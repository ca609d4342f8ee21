// XML-RPC as SAMP's standard profile uses it: values are strings, lists and maps (an <int>,
// <i4>, <boolean> or <double> from a peer is taken as the text it holds), carried in
// <methodCall> and <methodResponse> documents. The peers' documents are untrusted: the readers
// bound their size, their nesting and their number of values, check every element against the
// grammar and answer a message instead of a value when a document breaks a rule.
//
// Plain C++ in this header; the reader and writer are Qt Core's QXmlStreamReader and
// QXmlStreamWriter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnak::samp {

// One XML-RPC value: a string, a list of values or a map of named values (a <struct>, its
// members kept in the order they came; a name given twice is refused by the reader).
class Value {
 public:
  enum class Kind { String, List, Map };
  using List = std::vector<Value>;
  using Map = std::vector<std::pair<std::string, Value>>;

  Value() = default;  // the empty string
  Value(std::string text) : text_(std::move(text)) {}
  Value(const char* text) : text_(text) {}
  static Value OfList(List items);
  static Value OfMap(Map members);

  Kind kind() const { return kind_; }
  bool isString() const { return kind_ == Kind::String; }
  bool isList() const { return kind_ == Kind::List; }
  bool isMap() const { return kind_ == Kind::Map; }

  const std::string& text() const { return text_; }  // empty unless a string
  const List& list() const { return list_; }         // empty unless a list
  const Map& map() const { return map_; }            // empty unless a map
  List& list() { return list_; }
  Map& map() { return map_; }

  // The member `name` of a map; null when this is not a map or has no such member.
  const Value* find(std::string_view name) const;
  // The text of the member `name` when it is a string; `otherwise` when not.
  std::string textOf(std::string_view name, std::string_view otherwise = {}) const;
  // Sets (or adds) the member `name` of a map; a string or list becomes an empty map first.
  Value& set(std::string name, Value value);

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Kind kind_ = Kind::String;
  std::string text_;
  List list_;
  Map map_;
};

// The bounds of a document from a peer. SAMP's messages are small (a table travels by URL), so
// these are generous for every real hub and client and still far from what would hurt us.
struct XmlRpcLimits {
  std::size_t maxBytes = std::size_t{4} << 20;  // the whole document
  int maxDepth = 24;                            // of nested <array> and <struct> values
  std::size_t maxValues = 100000;               // every value of the document, nested ones too
};

struct MethodCall {
  std::string method;
  std::vector<Value> params;
};

// A <methodResponse>: either its one value, or a <fault> with its code and string.
struct MethodResponse {
  bool fault = false;
  Value value;
  std::string faultCode, faultString;  // a fault's members, as text
};

std::string WriteMethodCall(const MethodCall& call);
std::string WriteMethodResponse(const Value& value);
std::string WriteFault(int code, std::string_view message);

// Read a document from a peer. True with the document in `out`; false with `error` saying what
// is wrong and where (line and column), `out` then unspecified.
bool ReadMethodCall(std::string_view xml, MethodCall& out, std::string& error,
                    const XmlRpcLimits& limits = {});
bool ReadMethodResponse(std::string_view xml, MethodResponse& out, std::string& error,
                        const XmlRpcLimits& limits = {});

}  // namespace zarnak::samp
