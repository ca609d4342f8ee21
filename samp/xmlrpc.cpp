/*
 * Turns XML-RPC calls, responses and faults into XML and back, with Value as the tree of strings,
 * lists and maps in between. The writers share WriteDocument for the root element and WriteValue
 * for the recursive content. Each parser makes one Reader, which only moves forward, so every step
 * relies on where the one before it left the stream. A failing step records its message and
 * returns false, which ends the parse; numbers and booleans are kept as their text, since Value
 * has no kind for them.
 */
#include "samp/xmlrpc.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <set>

namespace zarnak::samp {

Value Value::OfList(List items) {
  Value v;
  v.kind_ = Kind::List;
  v.list_ = std::move(items);
  return v;
}

Value Value::OfMap(Map members) {
  Value v;
  v.kind_ = Kind::Map;
  v.map_ = std::move(members);
  return v;
}

// Searches in order and returns the first match. The pointer leads into map_, so it must not be
// used after set() or an assignment has changed this value.
const Value* Value::find(std::string_view name) const {
  for (const auto& [key, value] : map_)
    if (key == name) return &value;
  return nullptr;
}

std::string Value::textOf(std::string_view name, std::string_view otherwise) const {
  const Value* v = find(name);
  // A member that is a list or a map is treated like a missing one, so the caller gets `otherwise`
  // for both.
  if (v == nullptr || !v->isString()) return std::string(otherwise);
  return v->text();
}

Value& Value::set(std::string name, Value value) {
  // A string or a list loses its content here and starts again as an empty map.
  if (kind_ != Kind::Map) *this = OfMap({});
  // Replacing in place keeps each name once and the members in their first order. Struct() refuses
  // a repeated name, so a plain append would produce documents that this reader rejects.
  for (auto& [key, old] : map_)
    if (key == name) {
      old = std::move(value);
      return *this;
    }
  map_.emplace_back(std::move(name), std::move(value));
  return *this;
}

namespace {

// --- writing ---------------------------------------------------------------------------------

// The text of a string as XML 1.0 can hold it: the control characters it cannot carry (all below
// U+0020 but tab, line feed and carriage return) become U+FFFD.
QString XmlText(const std::string& utf8) {
  QString text = QString::fromStdString(utf8);
  // Each bad character is replaced by exactly one other, so "a", U+0001, "b" becomes "a", U+FFFD,
  // "b". Left in, it would make the whole document ill-formed for the receiver.
  for (QChar& c : text)
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = QChar(0xFFFD);
  return text;
}

// Calls itself for list items and map members, so the nesting of the XML follows that of the
// value. Each branch must close the elements it opened, because the last call here closes
// whichever element is innermost and that has to be <value>.
void WriteValue(QXmlStreamWriter& w, const Value& value) {
  w.writeStartElement("value");
  switch (value.kind()) {
    case Value::Kind::String:
      w.writeTextElement("string", XmlText(value.text()));
      break;
    case Value::Kind::List:
      w.writeStartElement("array");
      w.writeStartElement("data");
      for (const Value& item : value.list()) WriteValue(w, item);
      w.writeEndElement();
      w.writeEndElement();
      break;
    case Value::Kind::Map:
      w.writeStartElement("struct");
      for (const auto& [name, member] : value.map()) {
        w.writeStartElement("member");
        w.writeTextElement("name", XmlText(name));
        WriteValue(w, member);
        w.writeEndElement();
      }
      w.writeEndElement();
      break;
  }
  w.writeEndElement();
}

// Runs `body` between the start and end of the root element. The body has to leave no element of
// its own open, or the end written after it would close that one instead of the root.
template <typename Body>
std::string WriteDocument(const char* root, Body body) {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.writeStartDocument();
  w.writeStartElement(root);
  body(w);
  w.writeEndElement();
  w.writeEndDocument();
  return bytes.toStdString();
}

// --- reading ---------------------------------------------------------------------------------

// A reader of one document by the grammar of XML-RPC, over Qt's stream reader, which checks the
// XML itself. Every step returns false once the document broke a rule, the first fault kept.
class Reader {
 public:
  Reader(std::string_view xml, const XmlRpcLimits& limits)
      : bytes_(xml.data(), static_cast<qsizetype>(xml.size())), r_(bytes_), limits_(limits) {}

  // Returns false in every case, so that callers can write `return Fail(...)` or `test ||
  // Fail(...)`. The position is the reader's at the moment of the call, and a later failure does
  // not overwrite the first message.
  bool Fail(const std::string& what) {
    if (error_.empty())
      error_ = what + " (line " + std::to_string(r_.lineNumber()) + ", column " +
               std::to_string(r_.columnNumber()) + ")";
    return false;
  }
  const std::string& error() const { return error_; }

  // Moves to the next start or end of an element, over white space, comments and processing
  // instructions; anything else there is a fault.
  bool Next() {
    for (;;) {
      // A `break` inside the switch leaves only the switch, so the loop goes on to the next token;
      // the loop ends only through a return.
      switch (r_.readNext()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement:
          return true;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
          break;
        case QXmlStreamReader::Characters:
          if (!r_.isWhitespace()) return Fail("text where an element was expected");
          break;
        case QXmlStreamReader::DTD:
          // Stopping at the declaration means that no entity a document defines for itself is ever
          // expanded in a value.
          return Fail("a document type declaration, which XML-RPC has none of");
        case QXmlStreamReader::EntityReference:
          return Fail("an undeclared entity");
        case QXmlStreamReader::EndDocument:
          return Fail("the document ends early");
        case QXmlStreamReader::Invalid:
        default:
          return Fail("not well-formed XML: " + r_.errorString().toStdString());
      }
    }
  }

  bool IsStart(const char* name) const {
    return r_.tokenType() == QXmlStreamReader::StartElement && r_.name() == QLatin1String(name);
  }
  bool IsEnd(const char* name) const {
    return r_.tokenType() == QXmlStreamReader::EndElement && r_.name() == QLatin1String(name);
  }
  bool Start(const char* name) {
    if (!Next()) return false;
    return IsStart(name) || Fail(std::string("<") + name + "> expected, " + Found());
  }
  bool End(const char* name) {
    if (!Next()) return false;
    return IsEnd(name) || Fail(std::string("</") + name + "> expected, " + Found());
  }
  std::string Found() const {
    // Meaningful only while the reader stands at a start or an end of an element, which is where a
    // successful Next() leaves it; any other token would be reported as an end.
    const std::string name = r_.name().toString().toStdString();
    return r_.tokenType() == QXmlStreamReader::StartElement ? "found <" + name + ">"
                                                            : "found </" + name + ">";
  }

  // The text of a simple element the reader is at the start of; it then stands at its end.
  bool Text(std::string& out) {
    const QString text = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r_.hasError())
      return Fail("an element inside <" + r_.name().toString().toStdString() +
                  ">, which holds text only: " + r_.errorString().toStdString());
    out = text.toStdString();
    return true;
  }

  // A <value>, the reader at its start; it then stands at its end.
  bool ReadValue(Value& out, int depth) {
    // Counts containers as well as their contents, over the whole document: an array of two
    // strings uses three.
    if (++values_ > limits_.maxValues)
      return Fail("more than " + std::to_string(limits_.maxValues) + " values");
    QString text;
    for (;;) {
      // Text can arrive in several pieces, so it is gathered until an element starts or ends:
      // "ab", a comment, then "cd" gives "abcd". The end met here can only be that of this
      // <value>, since the start of a child leaves the loop.
      const QXmlStreamReader::TokenType token = r_.readNext();
      if (token == QXmlStreamReader::Characters) {
        text += r_.text();
        if (static_cast<std::size_t>(text.size()) > limits_.maxBytes)
          return Fail("a value longer than the document may be");
      } else if (token == QXmlStreamReader::Comment ||
                 token == QXmlStreamReader::ProcessingInstruction) {
        continue;
      } else if (token == QXmlStreamReader::EndElement) {
        out = Value(text.toStdString());  // <value>text</value> is a string
        return true;
      } else if (token == QXmlStreamReader::StartElement) {
        break;
      } else if (token == QXmlStreamReader::EntityReference) {
        return Fail("an undeclared entity");
      } else {
        return Fail("not well-formed XML: " + r_.errorString().toStdString());
      }
    }
    // Indentation before the type element is accepted and dropped; after the type element, End()
    // applies the same rule.
    if (!text.trimmed().isEmpty()) return Fail("text beside the type element of a <value>");
    if (!TypedValue(out, depth)) return false;
    return End("value");
  }

  bool TypedValue(Value& out, int depth) {
    // This is a view into the stream reader, valid only until the next token is read. All
    // comparisons therefore come before any reading, and Scalar gets a copy.
    const QStringView type = r_.name();
    if (type == QLatin1String("string")) {
      std::string text;
      if (!Text(text)) return false;
      out = Value(std::move(text));
      return true;
    }
    if (type == QLatin1String("int") || type == QLatin1String("i4") ||
        type == QLatin1String("boolean") || type == QLatin1String("double"))
      return Scalar(type.toString().toStdString(), out);
    if (type == QLatin1String("array") || type == QLatin1String("struct")) {
      // Parameters start at depth 0 and each container passes depth + 1 to its contents. With
      // maxDepth 2, an array in an array is accepted and a third level fails, which also bounds
      // the recursion of this parser.
      if (depth >= limits_.maxDepth)
        return Fail("values nested more than " + std::to_string(limits_.maxDepth) + " deep");
      return type == QLatin1String("array") ? Array(out, depth + 1) : Struct(out, depth + 1);
    }
    return Fail("<" + type.toString().toStdString() + "> is not a type that SAMP uses");
  }

  // An <int>, <i4>, <boolean> or <double>, taken as its text once it is checked.
  bool Scalar(const std::string& type, Value& out) {
    std::string text;
    if (!Text(text)) return false;
    // White space around the number is dropped, so " 42 " is stored as "42", but the spelling is
    // otherwise kept, "1e3" staying "1e3". Integers must fit 32 bits: 2147483647 passes and
    // 2147483648 is refused.
    const QString q = QString::fromStdString(text).trimmed();
    bool ok = false;
    if (type == "boolean")
      ok = q == QLatin1String("0") || q == QLatin1String("1");
    else if (type == "double")
      q.toDouble(&ok);
    else
      q.toInt(&ok);
    if (!ok) return Fail("\"" + text + "\" is not an <" + type + ">");
    out = Value(q.toStdString());
    return true;
  }

  bool Array(Value& out, int depth) {
    Value::List items;
    if (!Start("data")) return false;
    for (;;) {
      if (!Next()) return false;
      if (IsEnd("data")) break;
      if (!IsStart("value")) return Fail("<value> expected in <data>, " + Found());
      // The item is read directly into its place in the list. Nested arrays fill lists of their
      // own, so the reference stays valid during the recursion; `out` is assigned only once the
      // whole array has been read.
      items.emplace_back();
      if (!ReadValue(items.back(), depth)) return false;
    }
    if (!End("array")) return false;
    out = Value::OfList(std::move(items));
    return true;
  }

  bool Struct(Value& out, int depth) {
    Value::Map members;
    std::set<std::string> names;
    for (;;) {
      if (!Next()) return false;
      if (IsEnd("struct")) break;
      if (!IsStart("member")) return Fail("<member> expected in <struct>, " + Found());
      std::string name;
      if (!Start("name") || !Text(name)) return false;
      // The members are a plain sequence that would accept duplicates, and find() would then see
      // only the first; the set catches them without rescanning the sequence for each name.
      if (!names.insert(name).second) return Fail("the member \"" + name + "\" twice");
      Value value;
      // The order is fixed: <name> first, then <value>, and nothing further in the <member>.
      if (!Start("value") || !ReadValue(value, depth) || !End("member")) return false;
      members.emplace_back(std::move(name), std::move(value));
    }
    out = Value::OfMap(std::move(members));
    return true;
  }

  // The end of the document: nothing but white space, comments and processing instructions.
  bool Finish() {
    for (;;) {
      switch (r_.readNext()) {
        case QXmlStreamReader::EndDocument:
          return true;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
          break;
        case QXmlStreamReader::Characters:
          if (r_.isWhitespace()) break;
          [[fallthrough]];
        default:
          if (r_.hasError()) return Fail("not well-formed XML: " + r_.errorString().toStdString());
          return Fail("more after the end of the document");
      }
    }
  }

  // Returns true for the fault, unlike the other steps, hence the negation at its callers. They
  // test it before the first token is read, so the message carries no position. A document of
  // exactly maxBytes passes.
  bool TooLarge(std::size_t size) {
    if (size <= limits_.maxBytes) return false;
    error_ = "a document of " + std::to_string(size) + " bytes, more than the " +
             std::to_string(limits_.maxBytes) + " allowed";
    return true;
  }

 private:
  // Must be declared before r_, which is constructed from it.
  QByteArray bytes_;
  QXmlStreamReader r_;
  // A reference to the caller's limits, which must outlive the reader.
  const XmlRpcLimits& limits_;
  std::size_t values_ = 0;
  std::string error_;
};

// <params><param><value>...</value></param>...</params>, the reader at <params>; `one` for a
// response, which has exactly one.
bool ReadParams(Reader& r, std::vector<Value>& params, bool one) {
  for (;;) {
    if (!r.Next()) return false;
    if (r.IsEnd("params")) break;
    if (!r.IsStart("param")) return r.Fail("<param> expected in <params>, " + r.Found());
    params.emplace_back();
    if (!r.Start("value") || !r.ReadValue(params.back(), 0) || !r.End("param")) return false;
  }
  // Checked after the loop, so the message can give the real count; it is what allows
  // ReadMethodResponse to take front() of the list.
  if (one && params.size() != 1)
    return r.Fail("a response with " + std::to_string(params.size()) + " values, not one");
  return true;
}

}  // namespace

std::string WriteMethodCall(const MethodCall& call) {
  return WriteDocument("methodCall", [&](QXmlStreamWriter& w) {
    w.writeTextElement("methodName", XmlText(call.method));
    w.writeStartElement("params");
    for (const Value& param : call.params) {
      w.writeStartElement("param");
      WriteValue(w, param);
      w.writeEndElement();
    }
    w.writeEndElement();
  });
}

std::string WriteMethodResponse(const Value& value) {
  return WriteDocument("methodResponse", [&](QXmlStreamWriter& w) {
    w.writeStartElement("params");
    w.writeStartElement("param");
    WriteValue(w, value);
    w.writeEndElement();
    w.writeEndElement();
  });
}

std::string WriteFault(int code, std::string_view message) {
  return WriteDocument("methodResponse", [&](QXmlStreamWriter& w) {
    w.writeStartElement("fault");
    w.writeStartElement("value");
    w.writeStartElement("struct");
    w.writeStartElement("member");
    w.writeTextElement("name", "faultCode");
    w.writeStartElement("value");
    // Written by hand because WriteValue would send the code as a <string>.
    w.writeTextElement("int", QString::number(code));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement("member");
    w.writeTextElement("name", "faultString");
    WriteValue(w, Value(std::string(message)));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
  });
}

bool ReadMethodCall(std::string_view xml, MethodCall& out, std::string& error,
                    const XmlRpcLimits& limits) {
  Reader r(xml, limits);
  out = MethodCall{};
  // The chain stops at the first step that fails, and each step needs the position the previous
  // one left. A call may omit <params>: the token after the method name is then already
  // </methodCall>, and the parameters stay empty. On failure `out` may be partly filled, so only
  // the result tells whether to use it.
  const bool ok = !r.TooLarge(xml.size()) && r.Start("methodCall") && r.Start("methodName") &&
                  r.Text(out.method) && r.Next() &&
                  (r.IsEnd("methodCall") ||
                   ((r.IsStart("params") || r.Fail("<params> expected, " + r.Found())) &&
                    ReadParams(r, out.params, false) && r.End("methodCall"))) &&
                  r.Finish();
  if (ok && out.method.empty()) return error = "a call without a method name", false;
  // Empty after a success, so an old message in the caller's string is cleared.
  error = r.error();
  return ok;
}

bool ReadMethodResponse(std::string_view xml, MethodResponse& out, std::string& error,
                        const XmlRpcLimits& limits) {
  Reader r(xml, limits);
  out = MethodResponse{};
  bool ok = !r.TooLarge(xml.size()) && r.Start("methodResponse") && r.Next();
  if (ok && r.IsStart("params")) {
    std::vector<Value> params;
    ok = ReadParams(r, params, true);
    if (ok) out.value = std::move(params.front());
  } else if (ok && r.IsStart("fault")) {
    // Set before the fault is read, so it can be true even when the function returns false.
    out.fault = true;
    ok = r.Start("value") && r.ReadValue(out.value, 0) && r.End("fault");
    if (ok && !out.value.isMap()) ok = r.Fail("a fault whose value is not a <struct>");
    if (ok) {
      // An <int> code arrives as text through Scalar, so textOf finds it: 4 becomes "4". A missing
      // member gives whatever default textOf has and does not fail the parse.
      out.faultCode = out.value.textOf("faultCode");
      out.faultString = out.value.textOf("faultString");
    }
  } else if (ok) {
    ok = r.Fail("<params> or <fault> expected, " + r.Found());
  }
  // After an earlier failure nothing more is read, and the first message is the one reported.
  ok = ok && r.End("methodResponse") && r.Finish();
  error = r.error();
  return ok;
}

}  // namespace zarnak::samp
