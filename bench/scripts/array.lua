local a = {}
for i = 0, 999999 do a[i] = i end
local s = 0
for j = 0, 999999 do s = s + a[j] end
print(s)
