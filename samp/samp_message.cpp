/*
 * Turns the SAMP structs into the Value maps that peers exchange, and leaves an optional member
 * out of its map instead of sending it empty.
 */
#include "samp/samp_message.h"

#include <utility>

namespace zarnak::samp {

Value Message::ToValue() const {
  return Value::OfMap({{"samp.mtype", Value(mtype)}, {"samp.params", params}});
}

Response Response::Error(std::string text) {
  Response r;
  r.status = "samp.error";
  r.error = Value::OfMap({{"samp.errortxt", Value(std::move(text))}});
  return r;
}

std::string Response::errorText() const {
  return error.textOf("samp.errortxt");
}

Value Response::ToValue() const {
  Value v = Value::OfMap({{"samp.status", Value(status)}, {"samp.result", result}});
  // An error that is a string or a list has an empty map() as well, so only a map with members is
  // sent.
  if (!error.map().empty()) v.set("samp.error", error);
  return v;
}

Value Metadata::ToValue() const {
  Value v = Value::OfMap({{"samp.name", Value(name)}});
  if (!description.empty()) v.set("samp.description.text", Value(description));
  if (!iconUrl.empty()) v.set("samp.icon.url", Value(iconUrl));
  if (!documentationUrl.empty()) v.set("samp.documentation.url", Value(documentationUrl));
  if (!version.empty()) v.set("zarnak.version", Value(version));
  return v;
}

}  // namespace zarnak::samp
