# The demo's pieces, shared by scripts/demo and scripts/test-package (sourced,
# not run): the program folder at version 1.0, the package that raises it to
# 2.0, the update server on 127.0.0.1 and an Xvfb. Processes they start go
# into DEMO_PIDS; demo_stop ends them.
DEMO_FILES="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DEMO_PIDS=()
# The demo program's file: demo-app, a shell script, or demo-app.cmd, the
# Windows one that the shell's "open" runs. Set before demo_program.
DEMO_APP="${DEMO_APP:-demo-app}"

# The demo program's data, the same in every release: the bulk of its
# package, which an update by delta keeps where it is.
demo_data_file() {
  mkdir -p "$(dirname "$1")"
  seq -f 'demo data line %g: the same in 1.0 and 2.0' 1 40000 > "$1"
}

# The demo program at version $2 into file $1; the Windows one with the
# line ends cmd.exe expects.
demo_app_file() {
  local file="$1" version="$2"
  if [ "${DEMO_APP##*.}" = cmd ]; then
    sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$DEMO_FILES/$DEMO_APP" > "$file"
  else
    sed "s/@VERSION@/$version/" "$DEMO_FILES/$DEMO_APP" > "$file"
  fi
  chmod 755 "$file"
}

# The vendor's throwaway minisign key pair; sets DEMO_KEY (the secret key)
# and DEMO_PUBLIC_KEY, which demo_program and demo_site then use.
demo_keys() {
  local demo="$1"
  minisign -G -W -p "$demo/minisign.pub" -s "$demo/minisign.key" >/dev/null
  DEMO_KEY="$demo/minisign.key"
  DEMO_PUBLIC_KEY="$(tail -1 "$demo/minisign.pub")"
}

# The program folder, as an installed application would have it (without
# the updater, which the caller copies in); after demo_keys its settings
# hold the public key.
demo_program() {
  local app="$1"
  mkdir -p "$app"
  demo_app_file "$app/$DEMO_APP" 1.0
  demo_data_file "$app/data/demo.dat"
  echo "settings the user made" > "$app/settings.cfg"
  printf '[LOG]\r\nLOG_FOLDER=Logs\r\nLOG_KEEP_DAYS=7\r\n' > "$app/Kestrune.ini"
  if [ -n "${DEMO_PUBLIC_KEY:-}" ]; then
    # As the vendor's installer writes them: the key, and the release it installed.
    printf '[UPDATE]\r\nPUBLIC_KEY=%s\r\nRELEASE=1\r\n' "$DEMO_PUBLIC_KEY" >> "$app/Kestrune.ini"
  fi
}

# The site, made by scripts/publish: version 1.0 of the program (release 1,
# what the program folder holds), then 2.0 and a new file (release 2),
# signed after demo_keys. Prints the files it made, below the site.
demo_site() {
  local demo="$1" site="$2" key=()
  mkdir -p "$demo/package-1.0" "$demo/package/docs"
  demo_app_file "$demo/package-1.0/$DEMO_APP" 1.0
  demo_app_file "$demo/package/$DEMO_APP" 2.0
  demo_data_file "$demo/package-1.0/data/demo.dat"
  demo_data_file "$demo/package/data/demo.dat"
  echo "What is new in 2.0: everything." > "$demo/package/docs/CHANGES.txt"
  if [ -n "${DEMO_KEY:-}" ]; then key=(--key "$DEMO_KEY"); fi
  "$DEMO_FILES/../publish" --site "$site" --program "$DEMO_APP" --version 1.0 --from "$demo/package-1.0" \
    "${key[@]}" >/dev/null
  "$DEMO_FILES/../publish" --site "$site" --program "$DEMO_APP" --version 2.0 --from "$demo/package" \
    "${key[@]}" | sed "s|^$site/|  |"
}

# The update server: nginx on a free port of 127.0.0.1; sets DEMO_PORT.
demo_server() {
  local demo="$1" site="$2"
  DEMO_PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  sed -e "s|@USER@|$(id -un) $(id -gn)|" -e "s|@PORT@|$DEMO_PORT|" -e "s|@SITE@|$site|" -e "s|@DEMO@|$demo|g" \
    "$DEMO_FILES/nginx.conf" > "$demo/nginx.conf"
  nginx -c "$demo/nginx.conf" -p "$demo"
  for _ in $(seq 50); do [ -s "$demo/nginx.pid" ] && break; sleep 0.1; done
  [ -s "$demo/nginx.pid" ] || { echo "nginx did not start: $(cat "$demo/nginx-error.log")" >&2; return 1; }
  DEMO_NGINX_PID="$(cat "$demo/nginx.pid")"
}

# An Xvfb of its own, its socket in /tmp/.X11-unix; sets DISPLAY.
demo_xvfb() {
  local demo="$1"
  Xvfb -displayfd 5 -screen 0 640x400x24 -nolisten tcp 5>"$demo/xvfb.display" >/dev/null 2>&1 &
  DEMO_PIDS+=($!)
  for _ in $(seq 100); do [ -s "$demo/xvfb.display" ] && break; sleep 0.1; done
  [ -s "$demo/xvfb.display" ] || { echo "Xvfb did not start within 10 s" >&2; return 1; }
  export DISPLAY=":$(head -1 "$demo/xvfb.display")"
}

# Waits up to SECONDS for FILE to hold something, which a program the
# updater started on its own writes; says so when it does not.
demo_wait_for() {
  local file="$1" seconds="$2" i
  for i in $(seq $((seconds * 10))); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  echo "(no $file after $seconds s)"
}

# The md5 of every file in the program folder but the logs, sorted by name.
demo_listing() {
  (cd "$1" && find . -path ./Logs -prune -o -type f -exec md5sum {} + | sort -k2)
}

demo_stop() {
  for pid in "${DEMO_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${DEMO_NGINX_PID:-}" ]; then kill "$DEMO_NGINX_PID" 2>/dev/null || true; fi
}
