# A site for timing play: every GET answers a small page at once and notes when the request
# arrived and when its answer was written (nanoseconds of the system clock, which the benchmark
# reads too). GET /times: one line per request served, "<path> <arrived> <answered>", in order;
# GET /reset forgets them. Loopback only; prints its port as its first line.
import http.server
import sys
import threading
import time

lock = threading.Lock()
times = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    # An answer is written as its head, then its body: with Nagle's algorithm on, the body of an
    # answer on a kept-alive connection waited for the client's delayed acknowledgement (40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        arrived = time.time_ns()
        if self.path == '/times':
            with lock:
                self.answer(''.join('%s %d %d\n' % entry for entry in times))
            return
        if self.path == '/reset':
            with lock:
                times.clear()
            self.answer('ok\n')
            return
        self.answer('<html><head><title>%s</title></head><body><p>%s</p></body></html>' % (self.path, self.path))
        with lock:
            times.append((self.path, arrived, time.time_ns()))

    def do_HEAD(self):
        self.send_response(200)
        self.send_header('Content-Length', '0')
        self.end_headers()


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
