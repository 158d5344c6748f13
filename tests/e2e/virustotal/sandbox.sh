#!/bin/sh
# Runs a command against the fake VirusTotal server, inside the private network and mount namespace
# that `unshare -mn` gives it (as root): loopback up, www.virustotal.com mapped to 127.0.0.1 and a
# test CA bundle mounted over the system one. Nothing outside the namespace changes.
#
# Usage: unshare -mn sh sandbox.sh WORKDIR [--certificate=untrusted|wrong-name] [--no-server] COMMAND...
#
# WORKDIR holds routes.json (see fake_server.py); the server's request log goes to
# WORKDIR/requests.jsonl and the set-up's own messages to WORKDIR/sandbox.log. The command keeps the
# standard streams, and its exit code is the script's; a set-up failure exits with 125.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$1
shift
certificate=trusted
server=yes
while :; do
  case "${1:-}" in
    --certificate=*) certificate=${1#--certificate=}; shift ;;
    --no-server) server=no; shift ;;
    *) break ;;
  esac
done

# Set-up: its messages go to the log; a failure ends the script with 125.
exec 3>&1 4>&2 >>"$work/sandbox.log" 2>&1
trap 'exit 125' EXIT
pki=$work/pki
mkdir -p "$pki"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
# The CA in the bundle, and another one that nothing trusts.
for ca in ca other-ca; do
  openssl req -x509 $ec -keyout "$pki/$ca.key" -out "$pki/$ca.pem" -days 2 -subj "/CN=Brenok test $ca" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
done
name=www.virustotal.com
signer=ca
case $certificate in
  untrusted) signer=other-ca ;;
  wrong-name) name=other.example ;;
esac
printf 'subjectAltName=DNS:%s\n' "$name" >"$pki/server.ext"
openssl req $ec -keyout "$pki/server.key" -out "$pki/server.csr" -subj "/CN=$name"
openssl x509 -req -in "$pki/server.csr" -CA "$pki/$signer.pem" -CAkey "$pki/$signer.key" -CAcreateserial \
  -days 2 -extfile "$pki/server.ext" -out "$pki/server.pem"
printf '127.0.0.1 localhost\n127.0.0.1 www.virustotal.com\n' >"$work/hosts"
ip link set lo up
mount --bind "$work/hosts" /etc/hosts
mount --bind "$pki/ca.pem" /etc/ssl/certs/ca-certificates.crt
if [ "$server" = yes ]; then
  /usr/bin/python3 "$here/fake_server.py" --routes "$work/routes.json" --fixtures "$here/../../fixtures/virustotal" \
    --log "$work/requests.jsonl" --cert "$pki/server.pem" --key "$pki/server.key" --ready "$work/ready" 3>&- 4>&- &
  server_pid=$!
  tries=0
  while [ ! -e "$work/ready" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$server_pid"; then
      echo "the fake server did not start"
      exit 125
    fi
    sleep 0.05
  done
fi
trap - EXIT
exec 1>&3 2>&4 3>&- 4>&-

# The proxy variables would send the requests elsewhere.
unset https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
set +e
"$@"
code=$?
if [ "$server" = yes ]; then
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
fi
exit $code
