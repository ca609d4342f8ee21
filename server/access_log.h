// The service's access log, a line per answer on standard error: the client's address, the
// request (its method and target in quotes, or in brackets what the service made of a request
// it did not read whole), the answer's status, and what the service adds (a cone's rows, a
// refusal's reason).
#pragma once

#include <cstddef>
#include <string>

namespace zarnak {

// `text` with the bytes outside printable ASCII (and quotes and backslashes) as \xNN, at most
// `most` bytes of it.
std::string Printable(const std::string& text, std::size_t most = 300);

// Writes `client "method target" status note`, the method and the target as Printable makes
// them.
void LogRequest(const std::string& client, const std::string& method, const std::string& target,
                int status, const std::string& note = {});
// Writes `client (what) status note`, for a request the service answered before reading it.
void LogUnreadRequest(const std::string& client, const std::string& what, int status,
                      const std::string& note = {});

}  // namespace zarnak
