-- Shared by the benchmarks that run Lua (inside qor, or under lua5.2):
-- medians of repeated rounds with their spread, and the RESULT line that
-- bench/run gathers into its table. A benchmark checks its work before it
-- reports: a wrong sum raises an error, so no figure is printed.
local M = {}

-- Quick mode (bench/run --quick): fewer and smaller rounds.
M.quick = os.getenv("BENCH_QUICK") == "1"

-- Calls f(round) `rounds` times; the list of what it returned.
function M.rounds(rounds, f)
  local list = {}
  for r = 1, rounds do list[r] = f(r) end
  return list
end

-- Median, smallest and largest of a list of numbers.
function M.summary(list)
  local sorted = {}
  for i, v in ipairs(list) do sorted[i] = v end
  table.sort(sorted)
  local n = #sorted
  assert(n > 0, "no rounds were measured")
  local median = n % 2 == 1 and sorted[(n + 1) / 2] or (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  return median, sorted[1], sorted[n]
end

local function figure(list, unit, digits)
  local median, low, high = M.summary(list)
  local f = "%." .. (digits or 0) .. "f"
  return string.format(f .. " %s (" .. f .. "-" .. f .. ")", median, unit, low, high), median
end

-- Prints a readable line and the RESULT line of one path. `ours` and
-- `peer` are lists of per-round figures; `goal` is the largest ratio that
-- meets the goal (nil: no goal).
function M.report(path, ours, peer, unit, goal, digits)
  local ours_text, ours_median = figure(ours, unit, digits)
  local peer_text, peer_median = figure(peer, unit, digits)
  assert(peer_median > 0, "the peer measured nothing")
  local ratio = ours_median / peer_median
  local goal_text = goal and string.format("<= %.1f", goal) or "-"
  local met = goal and (ratio <= goal and "yes" or "no") or "-"
  print(string.format("%s: ours %s, peer %s, ratio %.2f (goal %s)", path, ours_text, peer_text,
                      ratio, goal_text))
  print(string.format("RESULT|%s|%s|%s|%.2f|%s|%s", path, ours_text, peer_text, ratio, goal_text,
                      met))
end

-- Seconds of CPU time f() takes, after a full collection.
function M.seconds(f)
  collectgarbage()
  local start = os.clock()
  f()
  return os.clock() - start
end

return M
