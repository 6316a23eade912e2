#pragma once
// The program-wide objects of one run: the settings file, the account, the service list and the
// selected service, the results table shared with the batch's workers and the batch's progress.
// The main window owns them; each controller gets only the ones it uses.
#include <memory>

#include "api/api_client.h"
#include "api/service_list.h"
#include "core/ini_file.h"
#include "core/program_files.h"
#include "core/result_table.h"
#include "platform/shared_table.h"

namespace tarvo {

// The account: base URL and CA file from data.ini, user and key from the login, and the client
// made from them at the login (null before; unchanged while a batch runs).
struct Connection {
    AppSettings account;
    std::unique_ptr<ApiClient> api;
};

// The services the account may use and the one selected (empty texts until the first selection).
struct ServiceChoice {
    ServiceList services;
    ServiceEntry selected;
};

struct AppState {
    explicit AppState(ProgramFiles programFiles) : files(std::move(programFiles)), dataIni(files.dataIni()) {}

    ProgramFiles files;
    IniFile dataIni;
    Connection connection;
    ServiceChoice choice;
    SharedTable results;
    BatchProgress progress;
};

}  // namespace tarvo
