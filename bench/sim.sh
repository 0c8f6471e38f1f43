# Sourced by the bench scripts: starts services-sim on a port the OS picks.
# start_simulator BINARY FOLDER sets sim_pid and sim_port (output in FOLDER);
# sim_post NAME JSON drives its control interface.
start_simulator() {
  "$1" --bind 127.0.0.1 >"$2/sim.out" 2>"$2/sim.err" &
  sim_pid=$!
  sim_port=""
  for _ in $(seq 200); do
    sim_port=$(awk '/^LISTENING/ {print $2}' "$2/sim.out")
    [[ -n "$sim_port" ]] && return 0
    sleep 0.05
  done
  echo "services-sim did not start" >&2
  return 1
}

sim_post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "http://127.0.0.1:$sim_port/_sim/$1" >/dev/null; }
