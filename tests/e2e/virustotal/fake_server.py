"""A fake VirusTotal service for the end-to-end tests of the look-up commands.

Serves HTTPS on 127.0.0.1:443 (inside the tests' private network namespace) and answers every GET
from a routes file, a JSON object:

  {"default": RESPONSE, "paths": {"/api/v3/domains/x.example": RESPONSE, ...}}

keyed by the raw request path as received. A RESPONSE holds "status" (default 200), the body as
"body" (text), "body_file" (a file of the fixtures directory) or "body_parts" (a list of [text,
count] pairs, each text repeated count times, for large bodies), and optionally "pad_to" (spaces
after the body up to that many bytes), "gzip" (compress the body, once per response), "encoding"
(the Content-Encoding to send, none when empty; by default "gzip" for a compressed body),
"headers" (more response headers), "informational" (a [status, headers] head sent before the
answer's own, such as 103 Early Hints), "chunked" (send the body in chunks, without a
Content-Length), "trailer" (fields sent after the last chunk of a chunked body), "delay" (seconds to wait before
answering), "drip" (seconds to wait before each byte of the body, sent one at a time) and "close"
(close the connection without answering). Every request is appended to the log as one JSON line
holding its method, raw path and headers (names as received, in order).

The server stops by itself after --lifetime seconds or --max-requests connections.
"""

import argparse
import gzip
import http.server
import json
import os
import ssl
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--max-requests", type=int, default=20000)
    args = parser.parse_args()

    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    # One write per line keeps the lines of concurrent connections whole.
    log = os.open(args.log, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)

    def body_of(response):
        if "body_file" in response:
            with open(os.path.join(args.fixtures, response["body_file"]), "rb") as f:
                body = f.read()
        elif "body_parts" in response:
            body = b"".join(text.encode("utf-8") * count for text, count in response["body_parts"])
        else:
            body = response.get("body", "").encode("utf-8")
        body += b" " * max(0, response.get("pad_to", 0) - len(body))
        if response.get("gzip"):
            body = gzip.compress(body, compresslevel=6)
        return body

    # Each response's body is made once: large ones are sent many times at once.
    bodies = {}
    bodies_lock = threading.Lock()

    def cached_body_of(response):
        key = json.dumps(response, sort_keys=True)
        with bodies_lock:
            if key not in bodies:
                bodies[key] = body_of(response)
            return bodies[key]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # The head and the body go out in separate writes: without this, the body would wait for the
        # client's delayed acknowledgement of the head.
        disable_nagle_algorithm = True

        def do_GET(self):
            entry = {"method": self.command, "path": self.path, "headers": list(self.headers.items())}
            os.write(log, (json.dumps(entry) + "\n").encode("utf-8"))
            response = routes.get("paths", {}).get(self.path, routes.get("default", {"status": 404}))
            time.sleep(response.get("delay", 0))
            if response.get("close"):
                self.close_connection = True
                return
            body = cached_body_of(response)
            encoding = response.get("encoding", "gzip" if response.get("gzip") else "")
            if "informational" in response:
                status, headers = response["informational"]
                self.send_response_only(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
            self.send_response(response.get("status", 200))
            self.send_header("Content-Type", "application/json")
            if encoding:
                self.send_header("Content-Encoding", encoding)
            for name, value in response.get("headers", {}).items():
                self.send_header(name, value)
            if response.get("chunked"):
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(body), 4096):
                    piece = body[start : start + 4096]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                trailer = "".join(f"{name}: {value}\r\n" for name, value in response.get("trailer", {}).items())
                self.wfile.write(b"0\r\n" + trailer.encode("utf-8") + b"\r\n")
                return
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if "drip" in response:
                for i in range(len(body)):
                    time.sleep(response["drip"])
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(body)

        def log_message(self, format, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        request_queue_size = 256  # many look-ups connect at once
        accepted = 0

        def process_request(self, request, client_address):
            self.accepted += 1
            if self.accepted >= args.max_requests:
                threading.Thread(target=self.shutdown, daemon=True).start()
            super().process_request(request, client_address)

        def handle_error(self, request, client_address):
            pass  # a client that gives up (a refused certificate) is expected in some tests

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])
    server = Server(("127.0.0.1", args.port), Handler)
    # The handshake runs on the connection's own thread, not in the accepting loop.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Timer(args.lifetime, server.shutdown).start()
    with open(args.ready, "w") as f:
        f.write("ready\n")
    server.serve_forever(poll_interval=0.05)
    os._exit(0)  # connections still being answered (a delayed answer) and the timer end with it


if __name__ == "__main__":
    main()
