# A small wiki for timing replay in a real browser: log in, edit a page with the token of the
# session, save (answered 302 to the page), view, search, log out; beside it a page whose script
# asks for more after it loaded (/late) and one that holds a long-polling request (/poll).
# GET /stats: "requests <n> saved <n> rejected <n>" and one line "<path> <n>" per path served;
# GET /times: one line per request, "<method> <path> <arrival, ns of the system clock>";
# GET /reset forgets them all. Loopback only; prints its port as its first line.
import http.server
import secrets
import sys
import threading
import time
import urllib.parse

lock = threading.Lock()
sessions = {}  # sid -> token
counts = {}
times = []
saved = [0]
rejected = [0]

PAGE = '<html><head><title>%s</title><link rel="stylesheet" href="/wiki.css"></head><body>%s</body></html>'
LOGIN = PAGE % ('Log in', '<form method="post" action="/login"><input name="user"><input name="password" '
                'type="password"><input type="submit" id="login" value="Log in"></form>')
LATE = PAGE % ('Late', '<p id="late">waiting</p><script>'
               'setTimeout(() => fetch("/data?n=1").then(r => r.text()).then(() => setTimeout(() => '
               'fetch("/data?n=2").then(r => r.text()).then(t => { document.getElementById("late")'
               '.textContent = t; }), 150)), 100);</script>')
POLL = PAGE % ('Poll', '<p id="poll">polling</p><script>fetch("/longpoll").then(r => r.text()).then(t => '
               '{ document.getElementById("poll").textContent = t; });</script>')
CSS = 'body { font-family: sans-serif; } p { margin: 1em; }'
LONG_POLL_SECONDS = 2.0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    # An answer is written as its head, then its body: with Nagle's algorithm on, the body of an
    # answer on a kept-alive connection waited for the client's delayed acknowledgement (40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, body, status=200, kind='text/html; charset=utf-8', headers=()):
        data = body.encode()
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Cache-Control', 'no-store')
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def redirect(self, where, headers=()):
        self.answer('', 302, headers=(('Location', where),) + tuple(headers))

    def session(self):
        for part in self.headers.get('Cookie', '').split(';'):
            name, _, value = part.strip().partition('=')
            if name == 'sid':
                with lock:
                    return value if value in sessions else None
        return None

    def count(self):
        path = urllib.parse.urlsplit(self.path).path
        with lock:
            counts[path] = counts.get(path, 0) + 1
            times.append('%s %s %d' % (self.command, self.path, time.time_ns()))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == '/stats':
            with lock:
                lines = ['requests %d saved %d rejected %d' % (sum(counts.values()), saved[0], rejected[0])]
                lines += ['%s %d' % entry for entry in sorted(counts.items())]
            self.answer('\n'.join(lines) + '\n', kind='text/plain')
            return
        if url.path == '/times':
            with lock:
                self.answer(''.join(line + '\n' for line in times), kind='text/plain')
            return
        if url.path == '/reset':
            with lock:
                counts.clear()
                times.clear()
                saved[0] = rejected[0] = 0
            self.answer('ok\n', kind='text/plain')
            return
        self.count()
        sid = self.session()
        if url.path == '/wiki.css':
            self.answer(CSS, kind='text/css')
        elif url.path == '/login':
            self.answer(LOGIN)
        elif url.path == '/edit':
            if not sid:
                self.redirect('/login')
                return
            with lock:
                token = sessions[sid] = secrets.token_hex(12)
            title = query.get('page', ['Sandbox'])[0]
            self.answer(PAGE % ('Edit ' + title, '<form method="post" action="/save?page=%s">'
                                '<input type="hidden" name="token" value="%s"><textarea name="text"></textarea>'
                                '<input type="submit" id="save" value="Save"></form>' % (title, token)))
        elif url.path == '/view':
            title = query.get('page', ['Sandbox'])[0]
            self.answer(PAGE % (title, '<h1>%s</h1><p>Saved text of %s.</p>' % (title, title)))
        elif url.path == '/search':
            term = query.get('q', [''])[0]
            self.answer(PAGE % ('Search', '<p>Results for %s: <a href="/view?page=Sandbox">Sandbox</a></p>'
                                % urllib.parse.quote(term)))
        elif url.path == '/logout':
            if sid:
                with lock:
                    sessions.pop(sid, None)
            self.answer(PAGE % ('Logged out', '<p>Bye.</p>'), headers=(('Set-Cookie', 'sid=; Max-Age=0; Path=/'),))
        elif url.path == '/late':
            self.answer(LATE)
        elif url.path == '/data':
            self.answer('late data %s' % query.get('n', ['?'])[0], kind='text/plain')
        elif url.path == '/poll':
            self.answer(POLL)
        elif url.path == '/longpoll':
            time.sleep(LONG_POLL_SECONDS)
            self.answer('event', kind='text/plain')
        else:
            self.answer(PAGE % ('Main', '<p>Welcome.</p>'))

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get('Content-Length', '0'))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode())
        self.count()
        if url.path == '/login':
            sid = secrets.token_hex(8)
            with lock:
                sessions[sid] = ''
            self.redirect('/main', (('Set-Cookie', 'sid=%s; Path=/' % sid),))
        elif url.path == '/save':
            sid = self.session()
            good = sid is not None and form.get('token', [''])[0] == sessions.get(sid)
            with lock:
                if good:
                    saved[0] += 1
                else:
                    rejected[0] += 1
            if good:
                self.redirect('/view?page=%s' % urllib.parse.parse_qs(url.query).get('page', ['Sandbox'])[0])
            else:
                self.answer(PAGE % ('Expired', '<p>The edit expired.</p>'), 403)
        else:
            self.answer('', 404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256

    def handle_error(self, request, client_address):
        # A browser that leaves a page drops its long poll: not worth a trace.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
