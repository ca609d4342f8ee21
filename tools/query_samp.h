// zarnak-query --samp: the listing, written as a VOTable, sent to the SAMP clients that take
// tables (table.load.votable), all of them by callAll or the one named by its samp.name, and
// the replies waited for, each client named on standard error with what it answered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "samp/samp_client.h"
#include "tools/query_options.h"

namespace zarnak {

class SampSender {
 public:
  explicit SampSender(const SampSendOptions& options);
  ~SampSender();  // unregisters

  // Registers with the hub and finds the clients to send to, before anything is searched.
  // False with a message on standard error (no hub, a hub that does not answer, no client that
  // takes tables, no client of the name given, naming those there are).
  bool Prepare();

  // A temporary file for the table, in the system's temporary folder; it is removed by Send.
  static std::string TemporaryTable();

  // Sends the VOTable at `path` as `tableName` and waits for the replies. True when at least one
  // client loaded it. The file is removed when `temporary`, once every receiver replied or the
  // timeout passed.
  bool Send(const std::string& path, bool temporary, const std::string& tableName);

 private:
  SampSendOptions options_;
  samp::Client client_;
  std::vector<samp::ClientInfo> receivers_;
};

}  // namespace zarnak
