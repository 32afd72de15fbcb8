# The HTTP downloader against curl, both fetching one file from nginx on loopback to the same disk: in one range and
# in four at full speed, and in four where the server limits the rate of each connection; and the FTP client against
# curl, both fetching a file from vsftpd and sending it back.
pavlet_add_benchmark(transfer benchmark::benchmark)
