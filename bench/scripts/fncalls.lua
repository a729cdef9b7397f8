local function f(a, b, c) return a + b + c end
local function run(n)
  local t = 0
  for i = 0, n - 1 do t = t + f(i, 1, 2) end
  return t
end
print(run(3000000))
