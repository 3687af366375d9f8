"""A stand-in web server on 127.0.0.1 for the update feed and the statistics service. A request path
"/a/b" is served from the file "a_b" of the folder; the file "a_b.status" holds another status code and
"a_b.delay" seconds to wait before answering and "a_b.drip" a rate in bytes per second at which the body
trickles out; "/i" answers 200 with no body unless "i.status" says otherwise. Every request path is appended to the log. Prints its port, then serves until killed (at most
120 seconds)."""
import http.server
import os
import sys
import threading
import time

root, log_path = sys.argv[1], sys.argv[2]
lock = threading.Lock()


def read(name, default=None):
    path = os.path.join(root, name)
    if not os.path.isfile(path):
        return default
    with open(path, "rb") as source:
        return source.read()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with lock, open(log_path, "a") as log:
            log.write(self.path + "\n")
        name = self.path.split("?")[0].lstrip("/").replace("/", "_")
        delay = read(name + ".delay")
        if delay:
            time.sleep(float(delay))
        status = read(name + ".status")
        body = read(name, b"" if name == "i" else None)
        if body is None:
            self.send_error(404)
            return
        self.send_response(int(status) if status else 200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        drip = read(name + ".drip")
        if not drip:
            self.wfile.write(body)
            return
        # A tenth of the rate ten times a second, until the client gives up.
        step = max(1, int(float(drip) / 10))
        try:
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
