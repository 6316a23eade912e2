// tarvo-demo-setup: prepares data.ini for a demo run against the local simulator.
//
//   tarvo-demo-setup <data.ini> <simulator base URL> <demo user> <demo key>
//
// [配置] 服务地址 is set to the simulator's address when it is empty or names a loopback
// address (a simulator of an earlier demo run); any other service is left alone and the
// program says "other" on stdout. On a first run (no user name yet) the demo account is
// prefilled: the user name, and the key in the place where older versions kept it, from which
// the program moves it into the credential store when the login window opens.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "core/ini_file.h"
#include "core/path_text.h"

namespace {

constexpr std::string_view kSection = "配置";

bool isLoopbackAddress(std::string_view url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "https://127.0.0.1:", "http://localhost:", "https://localhost:"}) {
        if (url.substr(0, prefix.size()) == prefix) return true;
    }
    return url == "http://127.0.0.1" || url == "http://localhost";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tarvo-demo-setup <data.ini> <simulator base URL> <demo user> <demo key>\n";
        return 2;
    }
    tarvo::IniFile ini(tarvo::pathFromUtf8(argv[1]));
    const std::string url = argv[2];
    const std::string user = argv[3];
    const std::string key = argv[4];

    const std::string current = ini.read(kSection, "服务地址");
    const bool useSimulator = current.empty() || isLoopbackAddress(current);
    if (useSimulator && current != url && !ini.write(kSection, "服务地址", url)) {
        std::cerr << "tarvo-demo-setup: cannot write " << argv[1] << "\n";
        return 1;
    }
    if (useSimulator && ini.read(kSection, "用户名").empty()) {
        if (!ini.write(kSection, "用户名", user) || !ini.write(kSection, "key", key)) {
            std::cerr << "tarvo-demo-setup: cannot write " << argv[1] << "\n";
            return 1;
        }
    }
    std::cout << (useSimulator ? "simulator" : "other") << "\n";
    return 0;
}
