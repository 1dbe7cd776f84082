#!/usr/bin/env python3
"""A small HTTPS file server for the update-check tests.

Serves the files of --root on 127.0.0.1 at a free port, which it writes to --port-file once
it listens. A file "<name>.redirect" makes "<name>" answer 302 to the address it holds; the
query "?nolength" sends a body without Content-Length. Every request is appended to --log.
It ends by itself when the test program that started it goes away, even after a crash.
"""
import argparse
import http.server
import os
import ssl
import threading
import time


def exit_with_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--root", "--cert", "--key", "--port-file", "--log"):
        parser.add_argument(name, required=True)
    parser.add_argument("--parent-pid", type=int, default=os.getppid())
    args = parser.parse_args()
    root = os.path.realpath(args.root)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            path, _, query = self.path.partition("?")
            with open(args.log, "a", encoding="utf-8") as log:
                log.write("GET " + path + "\n")
            local = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not local.startswith(root + os.sep):
                self.send_error(404)
                return
            if os.path.isfile(local + ".redirect"):
                with open(local + ".redirect", encoding="utf-8") as f:
                    target = f.read().strip()
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if not os.path.isfile(local):
                self.send_error(404)
                return
            with open(local, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            if query != "nolength":
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.HTTPServer):
        # Clients that hang up early (size limit, refused certificate) are expected; a
        # traceback would land in the test program's standard error.
        def handle_error(self, request, client_address):
            pass

    threading.Thread(target=exit_with_parent, args=(args.parent_pid,), daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temp = args.port_file + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
