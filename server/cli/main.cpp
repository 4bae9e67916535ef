// tarnhill-server: the maker's server (serve) and its operator's tool (admin).
#include <cstdio>
#include <string>
#include <vector>

#include "server/admin_cli.h"
#include "server/server_runner.h"
#include "server/sqlite_connection.h"

static const char* kUsage = R"(Usage: tarnhill-server COMMAND [options]

Commands:
  serve    answer the game: launcher checks, save-data transfer, tuning values, web pages
  admin    change what the server answers: apps, notices, tuning values, transfers
  help     this text

Run "tarnhill-server COMMAND --help" for the options of a command.
)";

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "serve") {
        srv::PrepareSqliteForServing();
        return srv::ServeMain(args);
    }
    if (command == "admin") {
        return srv::AdminMain(args);
    }
    std::fprintf(stderr, "tarnhill-server: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
    return 2;
}
