local helper = require "dbg_helper"
local value = helper.double(21)
print("script value", value)
