#pragma once
// The caller each log line names, "[CVelmoraUpdaterDlg::showError:7]": the
// log's format fixes these names, and those who read the logs search by
// them, so they stay whatever the code's own names are.

#include "res/text_table.h"

// X(id, name)
#define VELMORA_LOG_FUNCTIONS(X)                              \
    X(InitInstance, "CVelmoraUpdaterApp::InitInstance")       \
    X(ShowMessage, "CVelmoraUpdaterDlg::showMessage")         \
    X(ShowError, "CVelmoraUpdaterDlg::showError")             \
    X(SendInternet, "CVelmoraUpdaterDlg::Send_Internet")      \
    X(QueryVersion, "CVelmoraUpdaterDlg::QueryVersion")       \
    X(DownloadPackage, "CVelmoraUpdaterDlg::DownloadPackage") \
    X(InstallFiles, "CVelmoraUpdaterDlg::InstallFiles")

enum class LogFunction { VELMORA_LOG_FUNCTIONS(VELMORA_ID_OF_ROW) };

// The name of id; "?" for a number that is no id, so the line still says
// it came from somewhere unnamed.
const char* LogFunctionName(LogFunction id);
