def run(n):
    s = "the quick brown fox jumps over the lazy dog"
    t = 0
    for i in range(n):
        t += len(s) + (s.find("fox") + 1) + len(s[i % 10:i % 10 + 5])
    return t
print(run(1000000))
