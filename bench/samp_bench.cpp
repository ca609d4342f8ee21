// The SAMP client on loopback: the round trip of a table.highlight.row call through the hub to a
// client and back, as the window and zarnak-query make their calls (samp.hub.call, the reply
// coming to our callback server as samp.client.receiveResponse), many times. Run by
// bench/samp-bench, which starts astropy's hub and a client named "reader" and sets SAMP_HUB;
// prints the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "samp/samp_client.h"

int main() {
  using namespace zarnak::samp;
  using Clock = std::chrono::steady_clock;
  Client client;
  SampOutcome outcome = client.Register();
  if (outcome.ok()) outcome = client.DeclareMetadata(Metadata{"samp_bench", "", "", "", ""});
  if (outcome.ok()) outcome = client.DeclareSubscriptions({});
  std::vector<ClientInfo> clients;
  if (outcome.ok()) outcome = client.SubscribedClients("table.highlight.row", clients);
  if (!outcome.ok()) {
    std::fprintf(stderr, "samp_bench: %s\n", outcome.message.c_str());
    return 1;
  }
  const std::vector<ClientInfo> readers = Client::Named(clients, "reader");
  if (readers.empty()) {
    std::fprintf(stderr, "samp_bench: no client named reader\n");
    return 1;
  }
  Message highlight{"table.highlight.row", Value::OfMap({{"table-id", Value("bench")},
                                                         {"url", Value("file:///tmp/bench.vot")},
                                                         {"row", Value("17")}})};
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const std::string tag = "bench-" + std::to_string(i);
    std::vector<ReceivedResponse> replies;
    const Clock::time_point start = Clock::now();
    outcome = client.Call(readers.front().id, tag, highlight);
    const bool replied =
        outcome.ok() &&
        client.WaitForResponses(tag, 1, Clock::now() + std::chrono::seconds(10), replies);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!replied || !replies.front().response.ok()) {
      std::fprintf(stderr, "samp_bench: %s\n",
                   !outcome.ok() ? outcome.message.c_str()
                   : replied     ? "the reader refused the highlight"
                                 : "the reader did not reply within 10 s");
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "highlight round trip (call through the hub, the reply to our callback server, %zu calls): "
      "median %.2f ms, 95%% %.2f ms, most %.2f ms (goal: under 50 ms)\n",
      ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
  return 0;
}
