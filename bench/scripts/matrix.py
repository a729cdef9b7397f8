def run(n):
    a = list(range(1000))
    s = 0
    for r in range(n):
        for j in range(1, 1000):
            a[j] = (a[j] + a[j - 1]) % 1000
        s += a[999]
    return s
print(run(1000))
