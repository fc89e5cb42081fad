-- A module a script step runs; it counts how often it was loaded.
loads = (loads or 0) + 1
print("greeting loaded " .. loads)
return {}
