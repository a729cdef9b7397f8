def main():
    s = 0
    i = 0
    while i < 10000000:
        if i % 3 == 0:
            s += i
        i += 1
    print(s)
main()
