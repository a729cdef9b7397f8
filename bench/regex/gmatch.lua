-- Every number of table.html through a Lua pattern: count and sum.
local source = io.open("table.html", "rb")
local text = source:read("a")
source:close()
local count, total = 0, 0
for number in text:gmatch("%d+") do
  count = count + 1
  total = total + tonumber(number)
end
print(count .. " " .. total)
