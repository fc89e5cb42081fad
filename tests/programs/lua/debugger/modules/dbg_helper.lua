local M = {}
function M.double(x)
  local result = x * 2
  return result
end
return M
