#!/usr/bin/env python3
"""An editor's side of the Debug Adapter Protocol, for the tests: listens,
lets debugger_qor connect, drives one session and writes what it saw.

dap_client.py PORTFILE TRANSCRIPT MODE LINE
  MODE full: break at LINE of the SUBMIT block, read the stack, the locals,
             a table's fields, evaluate, disconnect.
  MODE drop: break at LINE and close the connection at the stop.
"""
import json
import socket
import sys

port_file, transcript_file, mode, line = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
out = []


def note(text):
    out.append(text)


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(1)
server.settimeout(120)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)

conn, _ = server.accept()
conn.settimeout(120)
buffer = b""
seq = 0


def send(command, arguments=None):
    global seq
    seq += 1
    body = json.dumps({"seq": seq, "type": "request", "command": command,
                       "arguments": arguments or {}}).encode()
    conn.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    return seq


def read():
    global buffer
    while b"\r\n\r\n" not in buffer:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        buffer += chunk
    header, rest = buffer.split(b"\r\n\r\n", 1)
    length = int(header.split(b":")[1])
    while len(rest) < length:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        rest += chunk
    buffer = rest[length:]
    return json.loads(rest[:length])


def until(predicate):
    while True:
        m = read()
        if m is None:
            note("connection closed")
            return None
        if m.get("type") == "event" and m["event"] == "output":
            for text in m["body"]["output"].splitlines():
                note("output: " + text)
            continue
        if predicate(m):
            return m
        if m.get("type") == "event":
            note("event " + m["event"])


def response(request_seq):
    m = until(lambda m: m.get("type") == "response" and m["request_seq"] == request_seq)
    if m is not None and not m["success"]:
        note("refused %s: %s" % (m["command"], m.get("message")))
    return m


r = response(send("initialize", {"adapterID": "qor", "linesStartAt1": True}))
note("initialize: configurationDone supported = %s" % r["body"]["supportsConfigurationDoneRequest"])
lines = [line] if mode == "drop" else [line, line + 4]
r = response(send("setBreakpoints", {"source": {"name": "SUBMIT block"},
                                     "breakpoints": [{"line": n} for n in lines]}))
for b in r["body"]["breakpoints"]:
    note("breakpoint verified = %s at line %d" % (b["verified"], b["line"]))
response(send("configurationDone"))
stopped = until(lambda m: m.get("type") == "event" and m["event"] == "stopped")
note("stopped: reason %s" % stopped["body"]["reason"])

if mode == "drop":
    conn.close()
    note("dropped the connection")
else:
    r = response(send("threads"))
    note("threads: %s" % ", ".join(t["name"] for t in r["body"]["threads"]))
    r = response(send("stackTrace", {"threadId": 1}))
    for frame in r["body"]["stackFrames"]:
        note("frame %s at %s:%d" % (frame["name"], frame["source"]["name"], frame["line"]))
    top = r["body"]["stackFrames"][0]
    r = response(send("source", {"source": top["source"],
                                 "sourceReference": top["source"].get("sourceReference", 0)}))
    note("source line %d: %s" % (top["line"], r["body"]["content"].split("\n")[top["line"] - 1].strip()))
    r = response(send("scopes", {"frameId": top["id"]}))
    scopes = {s["name"]: s["variablesReference"] for s in r["body"]["scopes"]}
    r = response(send("variables", {"variablesReference": scopes["Locals"]}))
    table_ref = 0
    for v in r["body"]["variables"]:
        note("local %s = %s" % (v["name"], v["value"]))
        if v["variablesReference"]:
            table_ref = v["variablesReference"]
    if table_ref:
        r = response(send("variables", {"variablesReference": table_ref}))
        for v in r["body"]["variables"]:
            note("field %s = %s" % (v["name"], v["value"]))
    r = response(send("evaluate", {"expression": "count * 2 + #items", "frameId": top["id"]}))
    note("evaluate: %s" % r["body"]["result"])
    r = response(send("evaluate", {"expression": "count +", "frameId": top["id"]}))
    note("evaluate a syntax error: success = %s" % r["success"])
    for command in ("next", "continue", "stepIn", "stepOut"):
        r = response(send(command, {"threadId": 1}))
        stopped = until(lambda m: m.get("type") == "event" and m["event"] == "stopped")
        r = response(send("stackTrace", {"threadId": 1}))
        top = r["body"]["stackFrames"][0]
        note("after %s: %s, %s at line %d" % (command, stopped["body"]["reason"], top["name"], top["line"]))
    response(send("disconnect"))
    note("disconnected")
    conn.settimeout(30)
    try:
        rest = conn.recv(4096)
    except OSError:
        rest = b""
    conn.close()

with open(transcript_file + ".tmp", "w") as f:
    f.write("\n".join(out) + "\n")
os.rename(transcript_file + ".tmp", transcript_file)
