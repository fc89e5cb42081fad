-- A Lua module that PROC LUA runs with INFILE='greeting'.
print("greeting.lua runs; whom is " .. tostring(whom))
