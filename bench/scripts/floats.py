import math
def run(n):
    h = 0.5
    p = 1.5
    for i in range(1, n + 1):
        h = h + 1.0 / i
        p = p * 1.0000001
    return math.floor(h * 1000000) + math.floor(p * 1000000)
print(run(5000000))
