// tarnhill-points: the point service (serve) and its operator's tool (admin).
#include <cstdio>
#include <string>
#include <vector>

#include "server/points/point_admin.h"
#include "server/points/point_runner.h"
#include "server/sqlite_connection.h"

static const char* kUsage = R"(Usage: tarnhill-points COMMAND [options]

Commands:
  serve    answer the games and show the portal: sign-in, daily missions, points
  admin    apps, missions and players: add, list, revoke sign-ins, show points
  help     this text

Run "tarnhill-points COMMAND --help" for the options of a command.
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
        return srv::points::PointServeMain(args);
    }
    if (command == "admin") {
        return srv::points::PointAdminMain(args);
    }
    std::fprintf(stderr, "tarnhill-points: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
    return 2;
}
