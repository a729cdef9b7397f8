// DapServer: kolvane-run --dap, the Debug Adapter Protocol over standard input and output.
//
// An editor starts kolvane-run --dap and talks to it in framed JSON messages
// ("Content-Length: N" header, blank line, N bytes). One launch request names the script; the
// run starts after configurationDone, on the runner's own thread, under the engine's debugger
// (engine/debugger.h), which this server is a client of. Requests are answered on the reading
// thread; the run thread sends the events (output for each log line, stopped, exited,
// terminated). One thread, id 1, is reported: the run.
#pragma once

#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/debugger.h"

namespace kolvane {

class TKolvane;
class GlobalFunctions;

class DapServer final : public DebugListener {
  public:
    DapServer(std::istream& in, std::ostream& out);
    ~DapServer() override;

    // Serves requests until disconnect or the end of the input; the exit status of kolvane-run.
    int Serve();

    // --- The run thread ----------------------------------------------------------------------

    void Paused(DebugStopReason reason, const DebugPosition& where) override;
    // Sends one event.
    void SendEvent(const std::string& event, nlohmann::json body);
    // The run has ended: exited and terminated.
    void RunEnded();

  private:
    class UserInterfaceAdapter;
    class GlobalHostAdapter;

    // Reads one framed message; false at the end of the input or on a malformed frame.
    bool ReadMessage(nlohmann::json& message);
    void Send(nlohmann::json message);
    void Respond(const nlohmann::json& request, bool success, nlohmann::json body = nullptr,
                 const std::string& message = "");
    // Answers one request; false when the session is over.
    bool Handle(const nlohmann::json& request);
    bool Launch(const nlohmann::json& request);
    nlohmann::json SetBreakpoints(const nlohmann::json& arguments);
    nlohmann::json StackTrace();
    nlohmann::json Variables(int reference);
    // The unit a source path stands for ("" for the launched script), and back.
    std::u16string UnitOfPath(const std::string& path) const;
    nlohmann::json SourceOfUnit(const std::u16string& unit) const;
    void StopRun();

    std::istream& in_;
    std::ostream& out_;
    std::mutex outMutex_;
    int sequence_ = 0;

    TfsDebugger debugger_;
    std::string program_;  // the launched script's absolute path
    std::unique_ptr<UserInterfaceAdapter> ui_;
    std::unique_ptr<GlobalHostAdapter> globalHost_;
    std::unique_ptr<GlobalFunctions> globalFunctions_;
    std::unique_ptr<TKolvane> runner_;
    bool started_ = false;
    int exitCode_ = 0;
};

}  // namespace kolvane
