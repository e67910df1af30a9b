#pragma once
// The step operations, as the sequencer calls them. Each keeps the contract
// of its row in the sequencer's table: which ones advance, and when.

#include <string>
#include <utility>

#include "steps/step_host.h"

class IUpdateSteps {
public:
    virtual ~IUpdateSteps() = default;
    // (packageFolder, packageFile); both empty after a shown network failure.
    virtual std::pair<std::string, std::string> QueryVersion(const std::string& targetProgram) = 0;
    virtual void PrepareWorkFolder() = 0;  // always advances to 3
    // 4, or stops after an exception or a refused signature
    virtual void DownloadPackage(const std::string& packageFolder, const std::string& packageFile,
                                 const std::string& workFolder) = 0;
    virtual void UnpackPackage() = 0;         // 5, or stops after an exception
    virtual void InstallFiles() = 0;          // 6, or stops when a folder is missing
    virtual void RemoveWorkFolder() = 0;      // always advances to 7
    virtual void LaunchTargetAndClose() = 0;  // never advances; closes the window
};

// The real steps, working on the host's job.
class UpdateSteps : public IUpdateSteps {
public:
    explicit UpdateSteps(IStepHost& host) : host_(host) {}
    std::pair<std::string, std::string> QueryVersion(const std::string& targetProgram) override;
    void PrepareWorkFolder() override;
    void DownloadPackage(const std::string& packageFolder, const std::string& packageFile,
                         const std::string& workFolder) override;
    void UnpackPackage() override;
    void InstallFiles() override;
    void RemoveWorkFolder() override;
    void LaunchTargetAndClose() override;

private:
    IStepHost& host_;
};
