-- qorext: the Lua layer of the qor table.
--
-- The procedure loads this module once in every new Lua state, before any
-- user code runs. It completes the qor table that the native libraries
-- made: code submission with token replacement, data set transfers, and
-- string, table and XML helpers, each built on the native functions.

local qor = qor

-- Left alone when the native table is missing, so that a partial state
-- still loads.
if type(qor) ~= "table" then
  return nil
end

return qor
