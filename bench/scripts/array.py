def main():
    a = [0] * 1000000
    for i in range(1000000):
        a[i] = i
    s = 0
    for j in range(1000000):
        s += a[j]
    print(s)
main()
