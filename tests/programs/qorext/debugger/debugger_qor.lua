-- A stand-in remote debugger: it records how the embedded module attached it.
return {
  init = function(host, port, platform)
    print("debugger attached to " .. host .. ":" .. tostring(port) .. " on " .. platform)
  end,
}
