#!/usr/bin/env python3
"""A debugging session with kolvane-run --dap, driven over its standard input and output as an
editor drives it: a scripted sequence of requests, checking every response and event.

Usage: dap_session_test.py KOLVANE_RUN
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import queue

MAIN = """import "helper.kvn";
var total = 0;
function add(a, b) {
  var s = a + b;
  return s;
}
total = add(2, 3);
lg(total);
total = triple(total);
lg(total);
"""

HELPER = """function triple(x) {
  var y = x * 3;
  return y;
}
"""


class Session:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "--dap"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.seq = 0
        self.messages = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.events = []

    def _read(self):
        stream = self.process.stdout
        while True:
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                byte = stream.read(1)
                if not byte:
                    self.messages.put(None)
                    return
                header += byte
            length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
            self.messages.put(json.loads(stream.read(length)))

    def next_message(self):
        message = self.messages.get(timeout=10)
        if message is None:
            raise AssertionError("the server closed its output")
        return message

    def request(self, command, **arguments):
        self.seq += 1
        body = json.dumps({"seq": self.seq, "type": "request", "command": command,
                           "arguments": arguments}).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()
        while True:
            message = self.next_message()
            if message["type"] == "event":
                self.events.append(message)
                continue
            assert message["request_seq"] == self.seq, message
            assert message["command"] == command, message
            return message

    def ok(self, command, **arguments):
        response = self.request(command, **arguments)
        assert response["success"], response
        return response.get("body", {})

    def wait_event(self, name):
        """The first event [name] not seen yet; the output events before it are kept."""
        while True:
            for index, event in enumerate(self.events):
                if event["event"] == name:
                    return self.events.pop(index)
            self.events.append(self.next_message())

    def output(self):
        return "".join(e["body"]["output"] for e in self.events
                       if e["event"] == "output" and e["body"]["category"] == "stdout")


def stack(session):
    frames = session.ok("stackTrace", threadId=1)["stackFrames"]
    return ["%s@%s:%d" % (f["name"], f["source"]["name"], f["line"]) for f in frames]


def variables(session, reference):
    found = session.ok("variables", variablesReference=reference)["variables"]
    return {v["name"]: v["value"] for v in found}


def check(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        main_path = os.path.join(folder, "main.kvn")
        helper_path = os.path.join(folder, "helper.kvn")
        with open(main_path, "w") as f:
            f.write(MAIN)
        with open(helper_path, "w") as f:
            f.write(HELPER)

        session = Session(program)
        capabilities = session.ok("initialize", adapterID="kolvane")
        check(capabilities["supportsConditionalBreakpoints"], True, "capabilities")
        session.wait_event("initialized")
        session.ok("launch", program=main_path)
        body = session.ok("setBreakpoints", source={"path": main_path},
                          breakpoints=[{"line": 4}, {"line": 9, "condition": "total == 5"}])
        check([b["verified"] for b in body["breakpoints"]], [True, True], "verified")
        session.ok("setBreakpoints", source={"path": helper_path}, breakpoints=[{"line": 3}])
        # Clients send this even when no exception filter is offered; it sets nothing.
        assert session.ok("setExceptionBreakpoints", filters=[])["breakpoints"] == []
        session.ok("configurationDone")
        check(session.ok("threads")["threads"][0]["id"], 1, "threads")

        # Inside add: its parameters, the globals, an evaluation in each frame.
        check(session.wait_event("stopped")["body"]["reason"], "breakpoint", "stop reason")
        check(stack(session), ["add@main.kvn:4", "(main)@main.kvn:7"], "stack at add")
        scopes = session.ok("scopes", frameId=0)["scopes"]
        check([s["name"] for s in scopes], ["Locals", "Globals"], "scopes")
        locals_ = variables(session, scopes[0]["variablesReference"])
        check((locals_["a"], locals_["b"], locals_["s"]), ("2", "3", "Null"), "locals of add")
        check(variables(session, scopes[1]["variablesReference"])["total"], "0", "globals")
        check(session.ok("evaluate", expression="a * b", frameId=0)["result"], "6", "evaluate")
        check(session.ok("evaluate", expression="total + 1", frameId=1)["result"], "1",
              "evaluate in main")
        failed = session.request("evaluate", expression="a div 0", frameId=0)
        check((failed["success"], failed["message"]), (False, "Division by zero"),
              "failed evaluate")

        # Stepping: over, out to the caller, then the conditional breakpoint.
        session.ok("next", threadId=1)
        check(session.wait_event("stopped")["body"]["reason"], "step", "step reason")
        check(stack(session)[0], "add@main.kvn:5", "after next")
        session.ok("stepOut", threadId=1)
        session.wait_event("stopped")
        check(stack(session), ["(main)@main.kvn:8"], "after stepOut")
        session.ok("continue", threadId=1)
        session.wait_event("stopped")
        check(stack(session), ["(main)@main.kvn:9"], "at the conditional breakpoint")
        check(session.output(), "5\n", "log lines as output events")

        # Into the included unit.
        session.ok("stepIn", threadId=1)
        session.wait_event("stopped")
        check(stack(session), ["triple@helper.kvn:2", "(main)@main.kvn:9"], "in the unit")
        frame = session.ok("stackTrace", threadId=1)["stackFrames"][0]
        check(frame["source"]["path"], helper_path, "unit's path")
        session.ok("continue", threadId=1)
        check(session.wait_event("stopped")["body"]["reason"], "breakpoint", "unit breakpoint")
        check(stack(session)[0], "triple@helper.kvn:3", "at the unit's breakpoint")
        check(variables(session, 1000000)["y"], "15", "local in the unit")
        session.ok("continue", threadId=1)
        check(session.wait_event("exited")["body"]["exitCode"], 0, "exit code")
        session.wait_event("terminated")
        check(session.output(), "5\n15\n", "all log lines")
        session.ok("disconnect")
        session.process.stdin.close()
        check(session.process.wait(timeout=10), 0, "server status")

        # A pause request, then a disconnect that stops the paused run.
        with open(main_path, "w") as f:
            f.write("var n = 0;\nwhile (true) {\n  n++;\n}\n")
        session = Session(program)
        session.ok("initialize", adapterID="kolvane")
        session.ok("launch", program=main_path)
        session.ok("configurationDone")
        session.ok("pause", threadId=1)
        check(session.wait_event("stopped")["body"]["reason"], "pause", "pause reason")
        check(stack(session)[0].startswith("(main)@main.kvn:"), True, "paused in the loop")
        session.ok("disconnect")
        session.wait_event("terminated")
        session.process.stdin.close()
        check(session.process.wait(timeout=10), 0, "server status after a stop")

        # A runtime error ends the run: its located line arrives on the error category, as
        # kolvane-run writes it on standard error, and the exit code is a runtime error's.
        with open(main_path, "w") as f:
            f.write("var a = 1;\nvar b = a / 0;\n")
        session = Session(program)
        session.ok("initialize", adapterID="kolvane")
        session.ok("launch", program=main_path)
        session.ok("configurationDone")
        check(session.wait_event("exited")["body"]["exitCode"], 2, "exit code of a runtime error")
        errors = [e["body"]["output"] for e in session.events
                  if e["event"] == "output" and e["body"]["category"] == "stderr"]
        check(len(errors), 1, "error lines")
        check(errors[0].startswith(main_path + ":2:"), True, "error line located: %r" % errors[0])
        session.ok("disconnect")
    print("dap session: ok")


if __name__ == "__main__":
    main()
