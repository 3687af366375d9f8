"""A stand-in for the shader-sharing service on 127.0.0.1: serves the files of a folder, answers 404 for
anything else, and appends every request path to a log file. Prints its port, then serves until killed
(at most 120 seconds)."""
import http.server
import os
import sys
import threading

root, log_path = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        local = os.path.join(root, self.path.split("?")[0].lstrip("/").replace("/", "_"))
        if not os.path.isfile(local):
            self.send_error(404)
            return
        with open(local, "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
