# Sourced by the benchmarks, after scripts/reference-service.sh has started the service.
# client_home CLI HOME [THREADS] makes HOME the settings folder of a client signed in to the
# service at SERVICE_HTTP that saves what it picks up in HOME/received, with THREADS
# worker threads when given. make_file KIND FILE MIB writes MIB MiB of text-like data
# (KIND text) or of random bytes (KIND random) to FILE.
client_home() {
  local cli="$1" home="$2" threads="${3:-}"
  mkdir -p "$home/received"
  "$cli" --home "$home" set ServiceURL "$SERVICE_HTTP"
  "$cli" --home "$home" set DownloadDir "$home/received"
  [ -z "$threads" ] || "$cli" --home "$home" set ThreadsCount "$threads"
  "$cli" --home "$home" login demo demo >/dev/null
}

make_file() {
  local kind="$1" file="$2" mib="$3"
  if [ "$kind" = text ]; then
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/make_text.py" "$file" $((mib * 1048576))
  else
    head -c $((mib * 1048576)) /dev/urandom >"$file"
  fi
}
