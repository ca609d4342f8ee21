/*
 * Writes one line to standard error for each answer, with the method and target of a request
 * escaped so that their bytes cannot break the line or its quotes.
 */
#include "server/access_log.h"

#include <cstdio>

namespace zarnak {

namespace {

void WriteLine(std::string line, int status, const std::string& note) {
  line += " " + std::to_string(status);
  if (!note.empty()) line += " " + note;
  line += "\n";
  // The line goes out in a single fwrite, which locks the stream, so lines from several threads do
  // not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string Printable(const std::string& text, std::size_t most) {
  std::string out;
  // `most` counts bytes of input, not output: an escaped byte takes four characters, as a newline
  // becomes \x0a, so 300 bytes can give 1203 characters with the dots.
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

void LogRequest(const std::string& client, const std::string& method, const std::string& target,
                int status, const std::string& note) {
  WriteLine(client + " \"" + Printable(method) + " " + Printable(target) + "\"", status, note);
}

void LogUnreadRequest(const std::string& client, const std::string& what, int status,
                      const std::string& note) {
  WriteLine(client + " (" + what + ")", status, note);
}

}  // namespace zarnak
