#!/usr/bin/env python3
"""tsa_server.py CONFIG PORT_FILE SECONDS: an RFC 3161 time stamp server for
tests, on 127.0.0.1 only. Each POSTed query is answered by `openssl ts -reply
-config CONFIG`. It listens on a free port, which it writes to PORT_FILE once
it is ready, and stops by itself after SECONDS."""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

config, port_file, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                   "-queryfile", query_file, "-out", reply_file],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500, "openssl ts -reply failed")
                return
            with open(reply_file, "rb") as source:
                reply = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("tsa: " + (format % args) + "\n")


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
threading.Timer(seconds, server.shutdown).start()
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
server.serve_forever()
server.server_close()
