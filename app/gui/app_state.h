#pragma once
// The program-wide objects of one run: the settings file, the account, the service list and the
// selected service, the results table with its lock and the progress of the running batch.
#include <filesystem>
#include <memory>

#include "api/api_client.h"
#include "api/service_list.h"
#include "core/ini_file.h"
#include "core/result_table.h"

namespace tarvo {

struct AppState {
    explicit AppState(std::filesystem::path programFolder)
        : folder(std::move(programFolder)), dataIni(folder / "data.ini") {}

    std::filesystem::path folder;
    IniFile dataIni;
    AppSettings account;              // base URL and CA file from data.ini, user and key from the login
    std::unique_ptr<ApiClient> api;   // made at the login; unchanged while a batch runs
    ServiceList services;
    ServiceEntry selected;            // empty texts until the first selection
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
};

}  // namespace tarvo
