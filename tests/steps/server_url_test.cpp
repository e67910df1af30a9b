// The server address read once at start-up, and every request's URL made
// from what it gave; the RETRIES setting beside it.

#include <gtest/gtest.h>

#include "steps/server_url.h"
#include "steps/update_settings.h"
#include "support/temp_folder.h"

namespace {

// Checks how SetServer splits an address, how ServerUrl puts it together again for a request, and
// how ReadRetries takes its number from the ini file. Each table row is one input with its
// expected result, run on a fresh job or folder so that rows cannot affect each other.
struct AddressCase {
    const char* address;
    std::string serverHost;  // empty: refused
    std::string versionUrl;  // ServerUrl(job, "/version")
};

TEST(ServerAddress, KeepsSchemeHostAndPortForEveryRequest) {
    const AddressCase cases[] = {
        {"http://h/", "h", "http://h/version"},
        {"http://h:8080/x/y", "h:8080", "http://h:8080/version"},
        {"https://h/", "h", "https://h/version"},
        {"HTTPS://h:8443", "h:8443", "https://h:8443/version"},
        {"https://h:443/", "h:443", "https://h/version"},
        {"http://h:80/", "h:80", "http://h/version"},
        {"p://h:1/x/y", "h:1", "http://h:1/version"},
        {"ftp://h:21/", "h:21", "http://h:21/version"},
        {"ftp://h/", "h", "http://h/version"},
        {"p://h", "h", "http://h/version"},
        {"http://h:/x", "h", "http://h/version"},
        {"http://[::1]:9/", "[::1]:9", "http://[::1]:9/version"},
        {"h:1/x", "", ""},
        {"http:///x", "", ""},
        {"http://h:0/", "", ""},
        {"http://h:99999/", "", ""},
        {"http://h:abc/", "", ""},
        {"http://us er@h/", "", ""},
    };
    for (const AddressCase& c : cases) {
        UpdateJob job;
        ASSERT_EQ(SetServer(job, c.address), !c.serverHost.empty()) << c.address;
        // A refused address must leave serverUrl empty, and there is no URL to compare.
        if (c.serverHost.empty()) {
            EXPECT_TRUE(job.serverUrl.empty()) << c.address;
            continue;
        }
        EXPECT_EQ(job.serverUrl, c.address);
        EXPECT_EQ(job.serverHost, c.serverHost) << c.address;
        EXPECT_EQ(ServerUrl(job, "/version"), c.versionUrl) << c.address;
    }
}

// With no scheme set, the URL falls back to http.
TEST(ServerAddress, AJobMadeByHandNamesItsHostOnly) {
    UpdateJob job;
    job.serverHost = "127.0.0.1:8080";
    EXPECT_EQ(ServerUrl(job, "/update/p.zip"), "http://127.0.0.1:8080/update/p.zip");
}

struct RetriesCase {
    const char* ini;  // nullptr: no file
    int retries;
};

// No file, no entry or an empty value gives 3. Numbers are held between 0 and 3, so 9 becomes 3
// and -1 becomes 0, and a word counts as 0.
TEST(RetriesSetting, IsReadFromTheUpdateSectionAndHeldToThree) {
    const RetriesCase cases[] = {
        {nullptr, 3},
        {"[UPDATE]\r\nPUBLIC_KEY=x\r\n", 3},
        {"[UPDATE]\r\nRETRIES=0\r\n", 0},
        {"[update]\nretries = 2\n", 2},
        {"[UPDATE]\nRETRIES=9\n", 3},
        {"[UPDATE]\nRETRIES=-1\n", 0},
        {"[UPDATE]\nRETRIES=\n", 3},
        {"[UPDATE]\nRETRIES=none\n", 0},
        {"[LOG]\nRETRIES=1\n", 3},
    };
    for (const RetriesCase& c : cases) {
        TempFolder app;
        if (c.ini) app.Write("Kestrune.ini", c.ini);
        EXPECT_EQ(ReadRetries(app.path()), c.retries) << (c.ini ? c.ini : "no file");
    }
}

}  // namespace
