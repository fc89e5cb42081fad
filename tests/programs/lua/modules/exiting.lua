-- A script that ends its step early: qorcore.exit inside a function it calls.
script_ran = true
local function leave()
  qorcore.exit()
end
print("script before exit")
leave()
print("script after exit")
