// orlavin-cloud: the reference Orlavin cloud service.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/service/catalog_seed.h"
#include "cloud/service/dictionary_seed.h"
#include "cloud/service/cloud_service.h"
#include "core/log/log_facility.h"

namespace {

// Printed unchanged by --help or -h, after which the program exits with status 0.
constexpr const char* kUsage = R"(Usage: orlavin-cloud [options]
       orlavin-cloud seed-catalog DIR [--data DIR | --database URL]
       orlavin-cloud seed-dictionary [--pairs LIST] [--dictd DIR] [--hunspell DIR]
                                     [--data DIR | --database URL]

Serves the Orlavin cloud interface (HTTP/1.1, JSON under /api/v1/).

Options:
  --listen HOST:PORT   address to listen on (default 127.0.0.1:8787; port 0 picks a free one)
  --data DIR           data directory; the SQLite database is DIR/orlavin-cloud.db (default ./data)
  --database URL       use PostgreSQL (postgres://user@host:port/db) instead of SQLite
  --mail-dir DIR       outgoing mail (password recovery) is written here as .eml files
                       (default DATA/mail)
  --updates DIR        update files: GET /desktop/<path> serves DIR/<path>, so the manifest
                       of a target lives at DIR/latest/<target>.json
  --reset-url URL      address of the new-password page used in recovery mail when the
                       client's redirectUrl is not allowed (default orlavin://localhost/reset-password)
  --allow-reset-prefix PREFIX
                       also accept client redirectUrls under PREFIX, compared on scheme, host,
                       port and path (repeatable; orlavin://localhost/ is always allowed). An
                       http or https prefix must name its port: http://127.0.0.1:5173/
  --rate-limit NAME=COUNT/SECONDS
                       at most COUNT requests per SECONDS; NAME=0 turns one off (repeatable).
                       NAME and default: register=5/60, guest=5/60, recovery=5/60 (per
                       address), recovery-account=3/3600 (per e-mail address),
                       client-log=120/60, client-log-account=120/60, signin=30/60
  --storage-quota SIZE book text and covers one user may store, in bytes or with a MiB or GiB
                       suffix (default 2GiB; 0: no limit)
  --guest-idle-days N  guest accounts without a write for N days are deleted (default 30)
  --trusted-proxy ADDR believe X-Forwarded-For from this peer address (repeatable); without
                       one the client address is the connection's peer
  --scheduler fsrs|sm2 the model that schedules vocabulary reviews: fsrs (default; FSRS-6 with
                       its published parameters, 90 % desired retention) or sm2 (SM-2, as
                       earlier versions scheduled). Both keep their state on every grade, so
                       switching continues where the other left off
  --threads N          request threads (default 8)
  --log-file FILE      also write the log to FILE
  --verbose            log every request (debug level)
  --help               show this text

seed-catalog DIR loads every *.txt file of DIR (Project Gutenberg plain texts) into the
shared catalogue and exits.

seed-dictionary loads the installed FreeDict dictionaries (dictd files, with Hunspell for
lemmas) into the shared dictionary and exits: an entry per lemma and its inflected forms.
Entries already there, from the AI or from users, are kept as they are.
  --pairs LIST         language pairs as BOOK-TARGET codes, comma-separated (default: every
                       installed pair of de, fr, es, it, pt, nl with en, both ways)
  --dictd DIR          where the dictd files are (default /usr/share/dictd)
  --hunspell DIR       where the Hunspell dictionaries are (default /usr/share/hunspell)
)";

// Every installed pair among the languages FreeDict pairs with English, both ways.
std::vector<std::pair<std::string, std::string>> installedPairs(const std::string& dictdDir) {
  // Tries both directions for each of six languages, so the result holds at most twelve pairs. A
  // pair is kept when its dictd index file exists. The error_code overload of exists makes an
  // unreadable directory count as absent instead of throwing.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* other : {"de", "fr", "es", "it", "pt", "nl"}) {
    for (auto [from, to] : {std::pair<std::string, std::string>{other, "en"}, {"en", other}}) {
      std::error_code ec;
      const std::string stem = orlavin::dict::freedictName(from, to);
      if (std::filesystem::exists(std::filesystem::path(dictdDir) / (stem + ".index"), ec)) pairs.emplace_back(from, to);
    }
  }
  return pairs;
}

// "de-en,fr-en"; nothing when an item is not two codes joined by "-".
std::optional<std::vector<std::pair<std::string, std::string>>> parsePairs(const std::string& text) {
  // Splits on commas and cuts each item at its first dash. For example, "de-en,fr-en" gives
  // (de,en) then (fr,en), and after the last item start becomes size+1, which ends the loop.
  // Because the condition is <=, a trailing comma or an empty text produces an empty item, which
  // fails the dash check and rejects the whole list. "de-en-x" is read as (de, en-x).
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    const auto dash = item.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == item.size()) return std::nullopt;
    pairs.emplace_back(item.substr(0, dash), item.substr(dash + 1));
    start = comma + 1;
  }
  return pairs;
}

// Runs a one-off job (the seeds) on one connection of the configured database; the job's exit
// status, or 1 when the database cannot be opened.
int withConnection(const orlavin::cloud::DatabaseConfig& database,
                   const std::function<int(orlavin::cloud::SqlConnection&)>& job) {
  // A pool of one connection is enough, because a seed job runs on a single connection.
  auto pool = orlavin::cloud::openDatabase(database, 1);
  if (!pool) {
    std::fprintf(stderr, "orlavin-cloud: %s\n", pool.error().message.c_str());
    return 1;
  }
  // The lease is held until the job returns, so the job keeps this one connection for its whole
  // run.
  auto lease = (*pool)->acquire();
  if (!lease) {
    std::fprintf(stderr, "orlavin-cloud: %s\n", lease.error().message.c_str());
    return 1;
  }
  return job(**lease);
}

// Read by the signal handler so that SIGINT or SIGTERM stops the running service. It is set just
// before the handlers are installed.
orlavin::cloud::CloudService* g_service = nullptr;

void onSignal(int) {
  if (g_service) g_service->stop();
}

// "2GiB", "512MiB", "1048576".
std::optional<std::int64_t> parseSize(const std::string& text) {
  // std::stoll skips leading whitespace, reads a signed integer, and sets used to the number of
  // characters it consumed. The remainder must be exactly empty, "MiB" or "GiB". For example,
  // "512MiB" gives 512 × 1,048,576 = 536,870,912, and "2GiB" gives 2,147,483,648. "2 GiB" is
  // rejected because its unit is " GiB". Negative values are rejected too.
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  std::string unit = text.substr(used);
  // 1024*1024*1024 is 1,073,741,824, which still fits in an int before it is widened.
  std::int64_t factor = unit.empty() ? 1 : unit == "MiB" ? 1024 * 1024 : unit == "GiB" ? 1024 * 1024 * 1024 : 0;
  if (factor == 0 || value < 0) return std::nullopt;
  return static_cast<std::int64_t>(value) * factor;
}

bool splitListen(const std::string& text, std::string& host, int& port) {
  // Splits at the last colon, so everything before it becomes the host. Port 0 is accepted, and
  // the usage text says it picks a free port. An empty host or a port above 65535 is rejected.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  try {
    port = std::stoi(text.substr(colon + 1));
  } catch (...) {
    return false;
  }
  return port >= 0 && port <= 65535 && !host.empty();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlavin;
  cloud::ServiceConfig config;
  std::filesystem::path dataDir = "data";
  std::string seedDir;
  bool seed = false;
  bool seedDictionary = false;
  std::string pairsText;
  std::string dictdDir(orlavin::dict::kDefaultDictdDirectory);
  std::string hunspellDir(orlavin::dict::kDefaultHunspellDirectory);
  bool verbose = false;
  std::optional<std::filesystem::path> logFile;
  std::string mailDir;

  // Status codes follow one pattern: 2 for a bad command line, 1 for a runtime failure, and 0 for
  // --help or success. The value lambda consumes the next argument and exits with 2 when there is
  // none.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orlavin-cloud: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "seed-catalog" && i == 1) {
      seed = true;
      seedDir = value("seed-catalog");
    } else if (arg == "seed-dictionary" && i == 1) {
      seedDictionary = true;
    } else if (arg == "--pairs" && seedDictionary) {
      pairsText = value("--pairs");
    } else if (arg == "--dictd" && seedDictionary) {
      dictdDir = value("--dictd");
    } else if (arg == "--hunspell" && seedDictionary) {
      hunspellDir = value("--hunspell");
    } else if (arg == "--listen") {
      if (!splitListen(value("--listen"), config.listenHost, config.listenPort)) {
        std::fprintf(stderr, "orlavin-cloud: --listen wants HOST:PORT\n");
        return 2;
      }
    } else if (arg == "--data") {
      dataDir = value("--data");
    } else if (arg == "--database") {
      config.database.postgresUrl = value("--database");
    } else if (arg == "--mail-dir") {
      mailDir = value("--mail-dir");
    } else if (arg == "--updates") {
      config.updatesDir = value("--updates");
    } else if (arg == "--reset-url") {
      config.resetUrl = value("--reset-url");
    } else if (arg == "--allow-reset-prefix") {
      config.allowedResetPrefixes.push_back(value("--allow-reset-prefix"));
    } else if (arg == "--rate-limit") {
      auto set = cloud::setRateLimit(config.limits, value("--rate-limit"));
      if (!set) {
        std::fprintf(stderr, "orlavin-cloud: %s\n", set.error().message.c_str());
        return 2;
      }
    } else if (arg == "--storage-quota") {
      auto size = parseSize(value("--storage-quota"));
      if (!size) {
        std::fprintf(stderr, "orlavin-cloud: --storage-quota wants a size such as 2GiB, 500MiB or 1048576\n");
        return 2;
      }
      config.limits.storageQuotaBytes = *size;
    } else if (arg == "--guest-idle-days") {
      // std::atoi gives 0 for text that is not a number, and std::max raises that, or any smaller
      // value, to 1.
      config.limits.guestIdleDays = std::max(1, std::atoi(value("--guest-idle-days").c_str()));
    } else if (arg == "--trusted-proxy") {
      config.trustedProxies.push_back(value("--trusted-proxy"));
    } else if (arg == "--scheduler") {
      auto scheduler = cloud::parseReviewScheduler(value("--scheduler"));
      if (!scheduler) {
        std::fprintf(stderr, "orlavin-cloud: --scheduler wants fsrs or sm2\n");
        return 2;
      }
      config.scheduler = *scheduler;
    } else if (arg == "--threads") {
      // As with the idle days, a value that is not a number or is below 1 becomes one thread.
      config.threads = static_cast<std::size_t>(std::max(1, std::atoi(value("--threads").c_str())));
    } else if (arg == "--log-file") {
      logFile = value("--log-file");
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr, "orlavin-cloud: unknown argument %s (see --help)\n", arg.c_str());
      return 2;
    }
  }

  // Logging is configured before any job runs, so the seed jobs and the service both write through
  // it.
  log::Config logConfig;
  logConfig.filter = verbose ? log::Level::Debug : log::Level::Info;
  logConfig.file = logFile;
  std::string logError;
  if (!log::Facility::instance().configure(logConfig, &logError)) {
    std::fprintf(stderr, "orlavin-cloud: %s\n", logError.c_str());
    return 1;
  }

  std::error_code ec;
  config.dataDir = dataDir;
  // The data directory is created, and the SQLite path set, only without --database. The default
  // mail directory is still placed under it in either case.
  if (config.database.postgresUrl.empty()) {
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
      std::fprintf(stderr, "orlavin-cloud: cannot create %s: %s\n", dataDir.c_str(), ec.message().c_str());
      return 1;
    }
    config.database.sqlitePath = (dataDir / "orlavin-cloud.db").string();
  }
  config.mailDir = mailDir.empty() ? dataDir / "mail" : std::filesystem::path(mailDir);

  if (seedDictionary) {
    // An explicit list is parsed, and without one every installed pair is used. A malformed list
    // exits with 2, and an empty result exits with 1.
    auto pairs = pairsText.empty() ? std::optional(installedPairs(dictdDir)) : parsePairs(pairsText);
    if (!pairs) {
      std::fprintf(stderr, "orlavin-cloud: --pairs wants BOOK-TARGET codes such as de-en,fr-en\n");
      return 2;
    }
    if (pairs->empty()) {
      std::fprintf(stderr, "orlavin-cloud: no FreeDict dictionary is installed in %s\n", dictdDir.c_str());
      return 1;
    }
    // Pairs are seeded one after another. The first pair that cannot be opened or seeded ends the
    // job with 1, and the later pairs are not tried. Each pair that succeeds prints its entry and
    // form counts and the elapsed seconds.
    return withConnection(config.database, [&](cloud::SqlConnection& db) {
      for (const auto& [language, target] : *pairs) {
        const auto started = std::chrono::steady_clock::now();
        auto dictionary = dict::OfflineDictionary::open(dictdDir, hunspellDir, language, target);
        if (!dictionary) {
          std::fprintf(stderr, "orlavin-cloud: %s-%s: %s\n", language.c_str(), target.c_str(),
                       dictionary.error().message.c_str());
          return 1;
        }
        auto counts = cloud::seedDictionary(db, **dictionary, language, target);
        if (!counts) {
          std::fprintf(stderr, "orlavin-cloud: %s-%s: %s\n", language.c_str(), target.c_str(),
                       counts.error().message.c_str());
          return 1;
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("seeded %s-%s: %lld entries, %lld forms (%.1f s)\n", language.c_str(), target.c_str(),
                    static_cast<long long>(counts->entries), static_cast<long long>(counts->forms), seconds);
      }
      return 0;
    });
  }

  // Reached only when seed-dictionary was not given, since both seed commands must come first.
  if (seed) {
    return withConnection(config.database, [&](cloud::SqlConnection& db) {
      auto count = cloud::seedCatalog(db, seedDir);
      if (!count) {
        std::fprintf(stderr, "orlavin-cloud: %s\n", count.error().message.c_str());
        return 1;
      }
      std::printf("seeded %d catalogue books\n", *count);
      return 0;
    });
  }

  auto service = cloud::CloudService::create(config);
  if (!service) {
    std::fprintf(stderr, "orlavin-cloud: %s\n", service.error().message.c_str());
    return 1;
  }
  // bind returns the port actually bound, which differs from the configured one when --listen gave
  // port 0. The log line reports this bound port.
  auto port = (*service)->bind();
  if (!port) {
    std::fprintf(stderr, "orlavin-cloud: %s\n", port.error().message.c_str());
    return 1;
  }
  // From here on, SIGINT and SIGTERM call stop instead of ending the process, and run() blocks
  // until stop is called.
  g_service = service->get();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  log::write(log::Level::Info,
             "[cloud] listening on http://" + config.listenHost + ":" + std::to_string(*port) + " (" +
                 (config.database.postgresUrl.empty() ? "SQLite " + config.database.sqlitePath : std::string("PostgreSQL")) +
                 ", reviews scheduled by " + std::string(cloud::reviewSchedulerName(config.scheduler)) + ")",
             "cloud");
  (*service)->run();
  // Reached once run() returns after stop. The service object is destroyed afterwards, when main
  // returns.
  log::write(log::Level::Info, "[cloud] stopped", "cloud");
  return 0;
}
