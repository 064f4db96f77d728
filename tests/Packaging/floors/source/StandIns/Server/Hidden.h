// the server's
